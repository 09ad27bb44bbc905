// The four entry points of XoDbgOut.dll. XODVNT calls them under its own
// trace lock, but other callers may not, so every call also takes this
// library's lock. Opens are counted: the configuration is read at the first
// DebugOpen and the outputs are closed at the last DebugClose. No exception
// leaves an entry point.
#include <windows.h>

#include <string>

#include "environment_config.h"
#include "hex_dump.h"
#include "output_config.h"
#include "output_sinks.h"
#include "trace_line.h"
#include "xodbgout.h"

#define XODBGOUT_EXPORT extern "C" __declspec(dllexport)

namespace xodbgout {
namespace {

constexpr int32_t kOpenWriting = 1;
constexpr int32_t kOpenSilent = 2;

struct LibraryState {
    LibraryState() { ::InitializeCriticalSection(&lock); }
    // A critical section, not an SRW lock: at process exit one left held by
    // a thread that was ended is given up by the system, so a DebugClose from
    // a process-detach handler does not hang.
    CRITICAL_SECTION lock;
    int32_t openCount = 0;
    int32_t openResult = 0;
    OutputConfig config;
    OutputSinks sinks;
};

// Never destroyed: a host's process-detach handler may call DebugClose
// after this library's own static objects would have been torn down.
LibraryState& State() {
    static LibraryState* state = new LibraryState();
    return *state;
}

class StateLock {
public:
    explicit StateLock(LibraryState& state) : state_(state) {
        ::EnterCriticalSection(&state_.lock);
    }
    ~StateLock() { ::LeaveCriticalSection(&state_.lock); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    LibraryState& state_;
};

LineStamp StampNow() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    LineStamp stamp;
    stamp.year = now.wYear;
    stamp.month = now.wMonth;
    stamp.day = now.wDay;
    stamp.hour = now.wHour;
    stamp.minute = now.wMinute;
    stamp.second = now.wSecond;
    stamp.millisecond = now.wMilliseconds;
    stamp.processId = ::GetCurrentProcessId();
    stamp.threadId = ::GetCurrentThreadId();
    return stamp;
}

bool Writing(const LibraryState& state) {
    return state.openCount > 0 && state.openResult == kOpenWriting;
}

int32_t Open(const char* module) {
    LibraryState& state = State();
    StateLock hold(state);
    if (state.openCount > 0) {
        ++state.openCount;
        return state.openResult;
    }
    state.config = ReadEnvironmentConfig();
    state.openResult = WritesAnything(state.config) ? kOpenWriting : kOpenSilent;
    state.openCount = 1;
    if (state.openResult != kOpenWriting) return state.openResult;

    std::string failure;
    state.sinks.Open(state.config, failure);
    if (!state.sinks.Any()) {
        // Only the file was asked for and it cannot be opened: nothing is written.
        state.openResult = kOpenSilent;
        return state.openResult;
    }
    const LineStamp stamp = StampNow();
    std::string notices;
    for (const std::string& notice : state.config.notices) {
        notices += LabelLine(stamp, module, "NOTICE", notice);
    }
    if (!failure.empty()) notices += LabelLine(stamp, module, "NOTICE", failure);
    state.sinks.Write(notices);
    return state.openResult;
}

int32_t Close() {
    LibraryState& state = State();
    StateLock hold(state);
    if (state.openCount <= 0) return 0;
    if (--state.openCount == 0) {
        state.sinks.Close();
        state.openResult = 0;
        state.config = OutputConfig();
    }
    return 1;
}

void WriteTrace(const char* module, uint32_t word, const char* format, va_list args) {
    LibraryState& state = State();
    StateLock hold(state);
    if (!Writing(state) || !KeepsWord(state.config, word)) return;
    state.sinks.Write(TraceLine(StampNow(), module, word, FormatText(format, args)));
}

void WriteDump(const char* module, const void* data, int32_t length, const char* format,
               va_list args) {
    LibraryState& state = State();
    StateLock hold(state);
    if (!Writing(state) || !KeepsDumps(state.config)) return;
    std::string block = LabelLine(StampNow(), module, "DUMP", FormatText(format, args));
    AppendHexDump(block, data, length, state.config.dumpMax);
    state.sinks.Write(block);
}

}  // namespace
}  // namespace xodbgout

XODBGOUT_EXPORT int32_t XODBGOUT_API DebugOpen(const char* module) {
    try {
        return xodbgout::Open(module);
    } catch (...) {
        // Out of memory while reading the configuration: stay bound, write nothing.
        return 2;
    }
}

XODBGOUT_EXPORT int32_t XODBGOUT_API DebugClose(const char*) {
    try {
        return xodbgout::Close();
    } catch (...) {
        return 0;
    }
}

XODBGOUT_EXPORT void XODBGOUT_API TraceWrite(const char* module, uint32_t word, const char* format,
                                             va_list args) {
    try {
        xodbgout::WriteTrace(module, word, format, args);
    } catch (...) {
        // A message that cannot be built is dropped.
    }
}

XODBGOUT_EXPORT void XODBGOUT_API DumpWrite(const char* module, const void* data, int32_t length,
                                            const char* format, va_list args) {
    try {
        xodbgout::WriteDump(module, data, length, format, args);
    } catch (...) {
        // A dump that cannot be built is dropped.
    }
}
