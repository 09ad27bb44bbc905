#include "addr/resolver_lock.h"

#include <atomic>

#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

std::atomic<DWORD> g_timeoutMs{kResolverLockTimeoutMs};

void TraceCreateFailed(DWORD lastError) {
    Trace(kNetSevere, "##### Cauld not Get a XoWinsock Lock Mutex [%d]#####\n",
          static_cast<int>(lastError));
}

void TraceWaitFailed(DWORD waitResult) {
    Trace(kNetError, "##### XoWinsock_Mutex Wiat Function Error [%d]#####\n",
          static_cast<int>(waitResult));
}

constexpr NamedLockReports kReports{"##### Cauld not Create a XoWinsock Lock Mutex #####\n",
                                    "##### Cauld not Get XoWinsock Lock Mutex #####\n",
                                    TraceCreateFailed, TraceWaitFailed};

}  // namespace

LockHold LockXoWinsock() {
    // Built per acquisition so that the time limit can be shortened for tests.
    const NamedLock lock{kResolverLockName, g_timeoutMs.load(), kReports};
    return lock.Acquire();
}

DWORD SetResolverLockTimeoutForTesting(DWORD timeoutMs) {
    return g_timeoutMs.exchange(timeoutMs == 0 ? kResolverLockTimeoutMs : timeoutMs);
}

}  // namespace xodvnt
