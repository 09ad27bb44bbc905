#include "common/named_lock.h"

#include "common/debugger_output.h"

namespace xodvnt {

void LockHold::Release() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
    mutex_ = nullptr;
}

LockHold NamedLock::Acquire() const {
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name_);
    if (mutex == nullptr) {
        DebuggerOutput(reports_.createFailedDebugLine);
        const DWORD lastError = ::GetLastError();
        if (reports_.traceCreateFailed) reports_.traceCreateFailed(lastError);
        return LockHold();
    }
    const DWORD waitResult = ::WaitForSingleObject(mutex, timeoutMs_);
    if (waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED) return LockHold(mutex);

    ::CloseHandle(mutex);
    DebuggerOutput(reports_.waitFailedDebugLine);
    if (reports_.traceWaitFailed) reports_.traceWaitFailed(waitResult);
    return LockHold();
}

}  // namespace xodvnt
