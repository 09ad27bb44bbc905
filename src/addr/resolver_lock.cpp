#include "addr/resolver_lock.h"

#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

void TraceCreateFailed(DWORD lastError) {
    Trace(kNetSevere, "##### Cauld not Get a XoWinsock Lock Mutex [%d]#####\n",
          static_cast<int>(lastError));
}

void TraceWaitFailed(DWORD waitResult) {
    Trace(kNetError, "##### XoWinsock_Mutex Wiat Function Error [%d]#####\n",
          static_cast<int>(waitResult));
}

NamedLock g_lock{kResolverLockName, kResolverLockTimeoutMs,
                 NamedLockReports{"##### Cauld not Create a XoWinsock Lock Mutex #####\n",
                                  "##### Cauld not Get XoWinsock Lock Mutex #####\n",
                                  TraceCreateFailed, TraceWaitFailed}};

}  // namespace

LockHold LockXoWinsock() { return g_lock.Acquire(); }

DWORD SetResolverLockTimeoutForTesting(DWORD timeoutMs) {
    return g_lock.SetTimeoutForTesting(timeoutMs);
}

}  // namespace xodvnt
