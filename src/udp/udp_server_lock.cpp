#include "udp/udp_server_lock.h"

#include <atomic>

#include "trace/trace_channel.h"
#include "udp/udp_seams.h"

namespace xodvnt {
namespace {

std::atomic<DWORD> g_timeoutMs{kUdpServerLockTimeoutMs};

void TraceCreateFailed(DWORD lastError) {
    Trace(kNetSevere, "##### Cauld not Get UDP Srerver Mutex [%d]#####\n",
          static_cast<int>(lastError));
}

void TraceWaitFailed(DWORD waitResult) {
    Trace(kNetError, "##### UDP_SrerverMutex Wiat Function Error [%d]#####\n",
          static_cast<int>(waitResult));
}

constexpr NamedLockReports kReports{"##### Cauld not Create a UDP Srerver Mutex #####\n",
                                    "##### Cauld not Get UDP Srerver Mutex #####\n",
                                    TraceCreateFailed, TraceWaitFailed};

}  // namespace

LockHold LockUdpServer() {
    // Built per acquisition so that the time limit can be shortened for tests.
    const NamedLock lock{kUdpServerLockName, g_timeoutMs.load(), kReports};
    return lock.Acquire();
}

DWORD SetUdpServerLockTimeoutForTesting(DWORD timeoutMs) {
    return g_timeoutMs.exchange(timeoutMs == 0 ? kUdpServerLockTimeoutMs : timeoutMs);
}

}  // namespace xodvnt
