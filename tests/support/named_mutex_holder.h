// Holds a named mutex on another thread until the holder goes out of scope.
#pragma once

#include <windows.h>

#include <thread>

#include "unique_resource.h"

namespace xotest {

class NamedMutexHolder {
public:
    explicit NamedMutexHolder(const char* name) {
        thread_ = std::thread([this, name] {
            const xodvnt::UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, name));
            ::WaitForSingleObject(mutex.get(), INFINITE);
            ::SetEvent(held_.get());
            ::WaitForSingleObject(release_.get(), INFINITE);
            ::ReleaseMutex(mutex.get());
        });
        ::WaitForSingleObject(held_.get(), INFINITE);
    }
    ~NamedMutexHolder() {
        ::SetEvent(release_.get());
        thread_.join();
    }
    NamedMutexHolder(const NamedMutexHolder&) = delete;
    NamedMutexHolder& operator=(const NamedMutexHolder&) = delete;

private:
    xodvnt::UniqueHandle held_{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    xodvnt::UniqueHandle release_{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread_;
};

// A named mutex left abandoned: a thread took it and ended while owning it.
// The owner keeps a handle open, so the object (and its abandoned state)
// lives until the owner goes.
class AbandonedNamedMutex {
public:
    explicit AbandonedNamedMutex(const char* name) : keep_(::CreateMutexA(nullptr, FALSE, name)) {
        std::thread([name] {
            const xodvnt::UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, name));
            ::WaitForSingleObject(mutex.get(), INFINITE);
        }).join();  // the thread ends owning it
    }

private:
    xodvnt::UniqueHandle keep_;
};

// Whether another thread could take the named mutex at once.
inline bool NamedMutexFree(const char* name) {
    bool free = false;
    std::thread([&] {
        const xodvnt::UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, name));
        const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free) ::ReleaseMutex(mutex.get());
    }).join();
    return free;
}

}  // namespace xotest
