#include "trace/trace_channel.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>

#include "common/companion_module.h"
#include "common/named_lock.h"
#include "xodbgout.h"

namespace xodvnt {
namespace {

constexpr char kLibraryFile[] = "XoDbgOut.dll";

// The trace lock reports only to the debugger: the channel is what failed.
constexpr NamedLock kTraceLock{
    "__=XoDebugCallSideLock_Mutex_NAME=_", 3000,
    NamedLockReports{"##### Cauld not Create the Mutex for XoDebug Call Side #####\n",
                     "##### Cauld not Get the Mutex for XoDebug Call Side #####\n", nullptr,
                     nullptr}};

struct TraceChannelState {
    char moduleName[256];
    HMODULE library;
    int32_t openResult;
    int32_t userCount;
    DebugOpenFn debugOpen;
    DebugCloseFn debugClose;
    DumpWriteFn dumpWrite;
    TraceWriteFn traceWrite;
};

// Zero (closed) at load; read and written only under the trace lock.
TraceChannelState g_channel;

void ClearChannel() { std::memset(&g_channel, 0, sizeof(g_channel)); }

// The trace lock is held.
void TraceClose() {
    if (g_channel.openResult != 0) g_channel.debugClose(g_channel.moduleName);
    if (g_channel.library != nullptr) ::FreeLibrary(g_channel.library);
    ClearChannel();
}

}  // namespace

void TraceOpen(const char* moduleName) {
    LockHold lock = kTraceLock.Acquire();
    if (!lock) return;

    if (g_channel.openResult != 0) {
        ++g_channel.userCount;
        return;
    }
    ClearChannel();
    if (std::strlen(moduleName) >= sizeof(g_channel.moduleName)) return;
    std::strcpy(g_channel.moduleName, moduleName);

    g_channel.library = LoadCompanion(kLibraryFile);
    if (g_channel.library == nullptr) return;

    const EntryPoint entries[] = {
        {"DebugOpen", &g_channel.debugOpen},
        {"DebugClose", &g_channel.debugClose},
        {"DumpWrite", &g_channel.dumpWrite},
        {"TraceWrite", &g_channel.traceWrite},
    };
    if (ResolveEntryPoints(g_channel.library, entries) == nullptr) {
        g_channel.openResult = g_channel.debugOpen(g_channel.moduleName);
    }

    if (g_channel.openResult != 0) {
        g_channel.userCount = 1;
    } else {
        TraceClose();
    }
}

void TraceRelease() {
    LockHold lock = kTraceLock.Acquire();
    if (!lock) return;
    if (g_channel.openResult == 0) return;
    if (--g_channel.userCount <= 0) TraceClose();
}

void Trace(uint32_t traceWord, const char* format, ...) {
    LockHold lock = kTraceLock.Acquire();
    if (!lock) return;
    if (g_channel.openResult != 1) return;
    va_list args;
    va_start(args, format);
    g_channel.traceWrite(g_channel.moduleName, traceWord, format, args);
    va_end(args);
}

void TraceDump(const void* data, int32_t length, const char* format, ...) {
    LockHold lock = kTraceLock.Acquire();
    if (!lock) return;
    if (g_channel.openResult != 1) return;
    va_list args;
    va_start(args, format);
    g_channel.dumpWrite(g_channel.moduleName, data, length, format, args);
    va_end(args);
}

TraceChannelSnapshot SnapshotTraceChannel() {
    TraceChannelSnapshot snapshot{};
    LockHold lock = kTraceLock.Acquire();
    if (!lock) return snapshot;
    snapshot.locked = true;
    std::memcpy(snapshot.moduleName, g_channel.moduleName, sizeof(snapshot.moduleName));
    snapshot.libraryLoaded = g_channel.library != nullptr;
    snapshot.openResult = g_channel.openResult;
    snapshot.userCount = g_channel.userCount;
    snapshot.entriesResolved = g_channel.debugOpen && g_channel.debugClose &&
                               g_channel.dumpWrite && g_channel.traceWrite;
    return snapshot;
}

}  // namespace xodvnt
