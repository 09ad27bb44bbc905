// The host tool's --trace and --trace-file, applied at run time to the
// XoDbgOut.dll that XODVNT.dll loaded beside itself (through DebugSetting),
// rather than left in environment variables for the library to read.
#pragma once

#include <string>

#include "xodbgout.h"

namespace xohost {

struct TraceOptions {
    bool standardError = false;  // --trace
    std::string file;            // --trace-file PATH, empty when not given
};

// Turns on the outputs `options` asks for; nothing when it asks for none.
// Call once XODVNT.dll is loaded. False, with the reason in words for the
// user in `error`, when the trace library is missing or refuses a setting.
bool ApplyTraceOptions(const TraceOptions& options, std::string& error);

// DebugSetting of the XoDbgOut.dll already in this process, or null.
DebugSettingFn LoadedSetting();

}  // namespace xohost
