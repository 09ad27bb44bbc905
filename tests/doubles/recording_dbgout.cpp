// Recording double of the debug-output library: every call goes to the shared
// log with its module name, word, format and formatted text. Built in
// variants: XO_REC_OPEN_RESULT sets what DebugOpen answers, and
// XO_REC_WITHOUT_TRACEWRITE leaves one entry point out.
#include <cstdarg>
#include <cstdio>

#include "recorder_client.h"
#include "xodbgout.h"

#ifndef XO_REC_OPEN_RESULT
#define XO_REC_OPEN_RESULT 1
#endif

#define EXPORT extern "C" __declspec(dllexport)

namespace {
void Record(const char* entry, const char* module) {
    if (xorec::Call* call = xorec::NewCall("dbgout", entry)) {
        xorec::CopyText(call->module, sizeof(call->module), module);
    }
}
}  // namespace

EXPORT int32_t XODBGOUT_API DebugOpen(const char* module) {
    Record("DebugOpen", module);
    return XO_REC_OPEN_RESULT;
}

EXPORT int32_t XODBGOUT_API DebugClose(const char* module) {
    Record("DebugClose", module);
    return 0;
}

#ifndef XO_REC_WITHOUT_TRACEWRITE
EXPORT void XODBGOUT_API TraceWrite(const char* module, uint32_t word, const char* format,
                                    va_list args) {
    xorec::Call* call = xorec::NewCall("dbgout", "TraceWrite");
    if (call == nullptr) return;
    xorec::CopyText(call->module, sizeof(call->module), module);
    call->word = word;
    xorec::CopyText(call->format, sizeof(call->format), format);
    std::vsnprintf(call->text, sizeof(call->text), format, args);
}
#endif

EXPORT void XODBGOUT_API DumpWrite(const char* module, const void* data, int32_t length,
                                   const char* format, va_list args) {
    xorec::Call* call = xorec::NewCall("dbgout", "DumpWrite");
    if (call == nullptr) return;
    xorec::CopyText(call->module, sizeof(call->module), module);
    call->args[0] = length;
    call->blobAddress = reinterpret_cast<uintptr_t>(data);
    xorec::CopyText(call->format, sizeof(call->format), format);
    std::vsnprintf(call->text, sizeof(call->text), format, args);
    if (data != nullptr && length > 0) {
        call->blobLength = length < int32_t(sizeof(call->blob)) ? length : sizeof(call->blob);
        std::memcpy(call->blob, data, call->blobLength);
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) {
        if (xorec::Call* call = xorec::NewCall("dbgout", "DllMain")) call->args[0] = int32_t(reason);
    }
    return TRUE;
}
