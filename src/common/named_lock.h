// A process-wide lock on a named system mutex. Every acquisition creates the
// mutex owned, or opens it and waits for it, and on release releases and
// closes it, so the lock also serialises other processes that use the same
// name. An uncontended acquisition and release is three system requests.
#pragma once

#include <windows.h>

#include <atomic>

namespace xodvnt {

// How one lock reports its failures. The debugger lines are written first;
// the trace hooks (may be null) follow, given the creation's GetLastError
// (read after the debugger line) or the wait's result code.
struct NamedLockReports {
    const char* createFailedDebugLine;
    const char* waitFailedDebugLine;
    void (*traceCreateFailed)(DWORD lastError);
    void (*traceWaitFailed)(DWORD waitResult);
};

// The held mutex; releasing an empty hold does nothing.
class LockHold {
public:
    LockHold() = default;
    explicit LockHold(HANDLE mutex) : mutex_(mutex) {}
    ~LockHold() { Release(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    LockHold(LockHold&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }

    explicit operator bool() const { return mutex_ != nullptr; }
    HANDLE handle() const { return mutex_; }
    void Release();

private:
    HANDLE mutex_ = nullptr;
};

// Made with constant initialisation (a namespace-scope lock is ready before
// any code runs), never copied: every acquisition reads the current limit.
class NamedLock {
public:
    constexpr NamedLock(const char* name, DWORD timeoutMs, NamedLockReports reports)
        : name_(name), madeTimeoutMs_(timeoutMs), timeoutMs_(timeoutMs), reports_(reports) {}
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Holds a mutex this call created at once; waits up to the lock's time
    // limit for one that existed. An abandoned mutex counts as held.
    LockHold Acquire() const;

    // Seam for tests: replaces the time limit for later acquisitions (0
    // restores the one the lock was made with); returns the old one.
    DWORD SetTimeoutForTesting(DWORD timeoutMs);

private:
    const char* name_;
    DWORD madeTimeoutMs_;
    std::atomic<DWORD> timeoutMs_;
    NamedLockReports reports_;
};

}  // namespace xodvnt
