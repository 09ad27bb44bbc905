// Shared memory between a test and the recording doubles of the outside
// libraries. The test creates the mapping (named after its process id) before
// it loads XODVNT.dll; the doubles append one record per call and read their
// scripted results from it. The mapping outlives the doubles, so a test can
// read what happened even after the library unloaded them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace xorec {

constexpr int kMaxCalls = 4096;
constexpr int kMaxScripted = 64;

struct Call {
    char library[16];  // "dbgout" or "snmp"
    char entry[24];    // entry point name, or "DllMain"
    char module[64];   // debug output: the module name given
    uint32_t word;     // TraceWrite: the TraceWord
    int32_t args[6];   // integer arguments, in order
    char format[256];  // format text as given
    char text[1024];   // formatted text, or the text argument
    int32_t blobLength;
    uint8_t blob[800];  // dump bytes, or a copy of an OidMess record
    uint64_t blobAddress;  // DumpWrite: where the dumped bytes were
};

struct ScriptQueue {
    int32_t count;
    int32_t next;
    int32_t values[kMaxScripted];
};

// What a scripted GetValueEx writes into the caller's record.
struct ScriptedValue {
    int32_t valueLength;
    int32_t valueType;
    int32_t byteCount;
    uint8_t value[256];
};

struct ScriptedValues {
    int32_t count;
    int32_t next;
    ScriptedValue values[16];
};

enum ScriptedEntry { kInitContext, kSetOidMess, kLoad, kGetValueEx, kEntryCount };

struct Shared {
    volatile LONG callCount;
    Call calls[kMaxCalls];
    ScriptQueue scripts[kEntryCount];
    ScriptedValues getValues;
};

inline void MappingName(char* out, size_t size, DWORD processId) {
    std::snprintf(out, size, "XoRecorder-%lu", static_cast<unsigned long>(processId));
}

}  // namespace xorec
