// The one path to the debugger output (OutputDebugStringA). Lock failures are
// reported here because the trace channel may be what failed. Tests can
// capture the lines by installing a sink.
#pragma once

namespace xodvnt {

void DebuggerOutput(const char* line);

using DebuggerSink = void (*)(const char* line);
// Replaces the sink (null restores OutputDebugStringA); returns the old one.
DebuggerSink SetDebuggerSink(DebuggerSink sink);

}  // namespace xodvnt
