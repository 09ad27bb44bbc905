#include "common/named_lock.h"

#include "common/debugger_output.h"

namespace xodvnt {

void LockHold::Release() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
    mutex_ = nullptr;
}

// Asking for ownership at creation saves the wait when this call made the
// mutex: the system grants it then, and only then. A mutex that existed
// already (ERROR_ALREADY_EXISTS) was opened without ownership and is waited
// for as before.
LockHold NamedLock::Acquire() const {
    HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name_);
    if (mutex == nullptr) {
        DebuggerOutput(reports_.createFailedDebugLine);
        const DWORD lastError = ::GetLastError();
        if (reports_.traceCreateFailed) reports_.traceCreateFailed(lastError);
        return LockHold();
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return LockHold(mutex);
    const DWORD waitResult = ::WaitForSingleObject(mutex, timeoutMs_.load());
    if (waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED) return LockHold(mutex);

    ::CloseHandle(mutex);
    DebuggerOutput(reports_.waitFailedDebugLine);
    if (reports_.traceWaitFailed) reports_.traceWaitFailed(waitResult);
    return LockHold();
}

DWORD NamedLock::SetTimeoutForTesting(DWORD timeoutMs) {
    return timeoutMs_.exchange(timeoutMs == 0 ? madeTimeoutMs_ : timeoutMs);
}

}  // namespace xodvnt
