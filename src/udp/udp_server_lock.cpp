#include "udp/udp_server_lock.h"

#include "trace/trace_channel.h"
#include "udp/udp_seams.h"

namespace xodvnt {
namespace {

void TraceCreateFailed(DWORD lastError) {
    Trace(kNetSevere, "##### Cauld not Get UDP Srerver Mutex [%d]#####\n",
          static_cast<int>(lastError));
}

void TraceWaitFailed(DWORD waitResult) {
    Trace(kNetError, "##### UDP_SrerverMutex Wiat Function Error [%d]#####\n",
          static_cast<int>(waitResult));
}

NamedLock g_lock{kUdpServerLockName, kUdpServerLockTimeoutMs,
                 NamedLockReports{"##### Cauld not Create a UDP Srerver Mutex #####\n",
                                  "##### Cauld not Get UDP Srerver Mutex #####\n",
                                  TraceCreateFailed, TraceWaitFailed}};

}  // namespace

LockHold LockUdpServer() { return g_lock.Acquire(); }

DWORD SetUdpServerLockTimeoutForTesting(DWORD timeoutMs) {
    return g_lock.SetTimeoutForTesting(timeoutMs);
}

}  // namespace xodvnt
