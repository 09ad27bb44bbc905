#include "common/debugger_output.h"

#include <windows.h>

#include <atomic>

namespace xodvnt {
namespace {
std::atomic<DebuggerSink> g_sink{nullptr};
}

void DebuggerOutput(const char* line) {
    if (DebuggerSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    ::OutputDebugStringA(line);
}

DebuggerSink SetDebuggerSink(DebuggerSink sink) { return g_sink.exchange(sink); }

}  // namespace xodvnt
