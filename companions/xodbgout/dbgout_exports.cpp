// The entry points of XoDbgOut.dll. XODVNT calls them under its own trace
// lock, but other callers (a host's DebugSetting among them) may not, so
// every call also takes this library's lock. Opens are counted: the
// configuration is read at the first DebugOpen, changed by DebugSetting, and
// the outputs are closed at the last DebugClose. No exception leaves an entry
// point.
#include <windows.h>

#include <string>
#include <vector>

#include "environment_config.h"
#include "hex_dump.h"
#include "output_config.h"
#include "output_sinks.h"
#include "trace_line.h"
#include "xodbgout.h"

#define XODBGOUT_EXPORT extern "C" __declspec(dllexport)

namespace xodbgout {
namespace {

constexpr int32_t kOpenForwarding = 1;
constexpr int32_t kOpenSilent = 2;

struct LibraryState {
    LibraryState() { ::InitializeCriticalSection(&lock); }
    // A critical section, not an SRW lock: at process exit one left held by
    // a thread that was ended is given up by the system, so a DebugClose from
    // a process-detach handler does not hang.
    CRITICAL_SECTION lock;
    int32_t openCount = 0;
    int32_t openResult = 0;
    std::string module;  // of the first open: DebugSetting's notices carry it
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
    return state.openCount > 0 && state.openResult == kOpenForwarding &&
           WritesAnything(state.config) && state.sinks.Any();
}

void WriteNotice(LibraryState& state, const std::string& notice) {
    if (!Writing(state)) return;
    state.sinks.Write(LabelLine(StampNow(), state.module.c_str(), xo_trace_line::kNoticeLabel, notice));
}

// Start-up notices wait until some output is on: a host that turns the log
// on later still learns which of its variables were not understood.
void WritePendingNotices(LibraryState& state) {
    if (!Writing(state) || state.config.notices.empty()) return;
    const LineStamp stamp = StampNow();
    std::string block;
    for (const std::string& notice : state.config.notices) {
        block += LabelLine(stamp, state.module.c_str(), xo_trace_line::kNoticeLabel, notice);
    }
    state.config.notices.clear();
    state.sinks.Write(block);
}

// The path of the process's own executable; empty when the system cannot say.
std::string OwnProgramPath() {
    std::vector<char> buffer(32768);  // the longest path the system allows
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::string();
    return std::string(buffer.data(), length);
}

// A log file names the program writing it each time this process opens it,
// so that a reader of a file shared by several hosts can tell them apart.
// Only the executable's file name: its folder and command line may hold a
// user's name or a password given as an argument. The line goes to the file
// alone; the debugger output and standard error already belong to one program.
void WriteProgramLine(LibraryState& state) {
    const std::string program = ProgramFileName(OwnProgramPath());
    if (program.empty()) return;
    state.sinks.WriteToFile(
        LabelLine(StampNow(), state.module.c_str(), xo_trace_line::kNoticeLabel, ProgramNotice(program)));
}

// Opens the outputs `next` asks for, or none when it can write nothing (so
// that no file is made for a log that keeps no message). False, with the
// outputs as they were, when a newly named file cannot be opened.
bool TakeOutputs(LibraryState& state, OutputConfig next, bool fileChanged,
                 std::string& failure) {
    OutputSinks sinks;
    if (WritesAnything(next)) sinks.Open(next, failure);
    if (!failure.empty() && fileChanged) return false;
    if (!failure.empty()) next.notices.push_back(failure + "; the log goes to the other outputs");
    // Changing a filter reopens the same file: that is no new opening.
    const bool fileOpened = sinks.HasFile() && (fileChanged || !state.sinks.HasFile());
    state.config = std::move(next);
    state.sinks = std::move(sinks);
    if (fileOpened) WriteProgramLine(state);
    return true;
}

int32_t Open(const char* module) {
    LibraryState& state = State();
    StateLock hold(state);
    if (state.openCount > 0) {
        ++state.openCount;
        return state.openResult;
    }
    state.openCount = 1;
    // Silent until the settings are read: what DebugOpen answers when it
    // runs out of memory on the way.
    state.openResult = kOpenSilent;
    state.module = module != nullptr ? module : "";
    OutputConfig config = ReadEnvironmentConfig();
    // Only XODBGOUT_OFF answers silent: with it the caller forwards nothing
    // for good. Any other setting may change at run time, so the caller must
    // keep forwarding; a message then costs one check here.
    if (config.off) return state.openResult;
    state.openResult = kOpenForwarding;
    std::string failure;
    TakeOutputs(state, std::move(config), false, failure);
    WritePendingNotices(state);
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
        state.module.clear();
    }
    return 1;
}

int32_t ChangeSetting(const char* name, const char* value) {
    LibraryState& state = State();
    StateLock hold(state);
    if (state.openCount <= 0) return XODBGOUT_SETTING_NOT_OPEN;
    if (state.openResult != kOpenForwarding) return XODBGOUT_SETTING_SWITCHED_OFF;
    OutputConfig next = state.config;
    std::string notice;
    if (!ApplySetting(next, name, value, notice)) {
        WriteNotice(state, "DebugSetting: " + notice);
        return XODBGOUT_SETTING_REFUSED;
    }
    std::string failure;
    if (!TakeOutputs(state, next, next.filePath != state.config.filePath, failure)) {
        WriteNotice(state, "DebugSetting: " + failure + "; the log stays where it was");
        return XODBGOUT_SETTING_REFUSED;
    }
    WritePendingNotices(state);
    if (!notice.empty()) WriteNotice(state, "DebugSetting: " + notice);
    return XODBGOUT_SETTING_CHANGED;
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
    std::string block = LabelLine(StampNow(), module, xo_trace_line::kDumpLabel, FormatText(format, args));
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
        return xodbgout::kOpenSilent;
    }
}

XODBGOUT_EXPORT int32_t XODBGOUT_API DebugSetting(const char* name, const char* value) {
    try {
        return xodbgout::ChangeSetting(name, value);
    } catch (...) {
        // Out of memory while building the new settings: the old ones stay.
        return XODBGOUT_SETTING_REFUSED;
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
