// What the debug-output library writes and where, as read from environment
// variables when the first DebugOpen comes and changed by DebugSetting later
// (the names are listed in include/xodbgout.h). Parsing is pure: it takes a
// lookup function, so tests feed it values without touching the process
// environment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xodbgout {

// A level or component mask that keeps every message, bits or none.
constexpr uint32_t kKeepAll = 0xFFFFFFFFu;
constexpr int32_t kDefaultDumpMax = 256;
constexpr int32_t kLargestDumpMax = 65536;

// When lines go to the debugger output (OutputDebugStringA). Under Wine each
// such call is one more wineserver request, and a debugger-output reader
// sees only what is written while it runs: by default a line goes there only
// while a debugger is attached, as IsDebuggerPresent says at that line.
enum class DebuggerOutput { kNever = 0, kAlways = 1, kWhileAttached = 2 };

struct OutputConfig {
    bool off = false;  // XODBGOUT_OFF: open silent, write nothing
    // XODBGOUT_DEBUGGER: 1 always, 0 never, unset while a debugger is attached
    DebuggerOutput debugger = DebuggerOutput::kWhileAttached;
    bool standardError = false;         // XODBGOUT_STDERR
    std::string filePath;               // XODBGOUT_FILE: append here when not empty
    uint32_t levels = kKeepAll;         // XODBGOUT_LEVELS: level bits (high half) kept
    uint32_t components = kKeepAll;     // XODBGOUT_COMPONENTS: component bits kept
    int32_t dumpMax = kDefaultDumpMax;  // XODBGOUT_DUMP_MAX: bytes shown per dump
    // One text per setting that was not understood and left at its default,
    // written to the log once it is open.
    std::vector<std::string> notices;
};

// Gives the value of an environment variable; false when it is not set.
using EnvironmentLookup = std::function<bool(const char* name, std::string& value)>;

OutputConfig ParseOutputConfig(const EnvironmentLookup& lookup);

// Changes one setting while the library runs: `name` is one of the variable
// names (in any case), `value` as the variable would hold it; null or empty
// gives the setting its default back. False, with `config` untouched and the
// reason in `notice`, for an unknown name or a value not understood; a value
// that was taken but bounded is explained in `notice` too.
bool ApplySetting(OutputConfig& config, const char* name, const char* value, std::string& notice);

// Whether a trace message with this TraceWord passes the level and component
// masks. A dump has no TraceWord: it counts as DATA NET, since dumps are the
// per-transfer detail of the socket layer.
bool KeepsWord(const OutputConfig& config, uint32_t word);
bool KeepsDumps(const OutputConfig& config);

// Whether anything at all can be written: not switched off, some level and
// some component kept, and at least one output chosen.
bool WritesAnything(const OutputConfig& config);

}  // namespace xodbgout
