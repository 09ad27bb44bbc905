// Holds a named mutex on another thread until the holder goes out of scope.
#pragma once

#include <windows.h>

#include <thread>

namespace xotest {

class NamedMutexHolder {
public:
    explicit NamedMutexHolder(const char* name) {
        thread_ = std::thread([this, name] {
            HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
            ::WaitForSingleObject(mutex, INFINITE);
            ::SetEvent(held_);
            ::WaitForSingleObject(release_, INFINITE);
            ::ReleaseMutex(mutex);
            ::CloseHandle(mutex);
        });
        ::WaitForSingleObject(held_, INFINITE);
    }
    ~NamedMutexHolder() {
        ::SetEvent(release_);
        thread_.join();
        ::CloseHandle(held_);
        ::CloseHandle(release_);
    }
    NamedMutexHolder(const NamedMutexHolder&) = delete;
    NamedMutexHolder& operator=(const NamedMutexHolder&) = delete;

private:
    HANDLE held_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread thread_;
};

// A named mutex left abandoned: a thread took it and ended while owning it.
// The owner keeps a handle open, so the object (and its abandoned state)
// lives until the owner goes.
class AbandonedNamedMutex {
public:
    explicit AbandonedNamedMutex(const char* name) : keep_(::CreateMutexA(nullptr, FALSE, name)) {
        std::thread([name] {
            HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
            ::WaitForSingleObject(mutex, INFINITE);
            ::CloseHandle(mutex);  // the thread ends owning it
        }).join();
    }
    ~AbandonedNamedMutex() { ::CloseHandle(keep_); }
    AbandonedNamedMutex(const AbandonedNamedMutex&) = delete;
    AbandonedNamedMutex& operator=(const AbandonedNamedMutex&) = delete;

private:
    HANDLE keep_;
};

// Whether another thread could take the named mutex at once.
inline bool NamedMutexFree(const char* name) {
    bool free = false;
    std::thread([&] {
        HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
        const DWORD wait = ::WaitForSingleObject(mutex, 0);
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free) ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }).join();
    return free;
}

}  // namespace xotest
