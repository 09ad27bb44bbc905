// The doubles' side of the shared record: append a call, take a scripted value.
#pragma once

#include <cstring>

#include "recorder_shared.h"
#include "unique_resource.h"

namespace xorec {

inline Shared* OpenShared() {
    static Shared* shared = nullptr;
    if (shared == nullptr) {
        char name[64];
        MappingName(name, sizeof(name), ::GetCurrentProcessId());
        const xodvnt::UniqueHandle mapping(::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name));
        if (!mapping) return nullptr;
        // The view stays mapped for the life of the process on purpose.
        shared = static_cast<Shared*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    return shared;
}

// A zeroed record in the shared log, or null when the log is full or absent.
inline Call* NewCall(const char* library, const char* entry) {
    Shared* shared = OpenShared();
    if (shared == nullptr) return nullptr;
    const LONG index = ::InterlockedIncrement(&shared->callCount) - 1;
    if (index >= kMaxCalls) return nullptr;
    Call* call = &shared->calls[index];
    std::memset(call, 0, sizeof(*call));
    std::strncpy(call->library, library, sizeof(call->library) - 1);
    std::strncpy(call->entry, entry, sizeof(call->entry) - 1);
    return call;
}

inline void CopyText(char* field, size_t size, const char* text) {
    if (text == nullptr) {
        std::strncpy(field, "(null)", size - 1);
        return;
    }
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

// The next scripted value for `entry`, or `fallback` when none is queued.
inline int32_t TakeScripted(ScriptedEntry entry, int32_t fallback) {
    Shared* shared = OpenShared();
    if (shared == nullptr) return fallback;
    ScriptQueue& queue = shared->scripts[entry];
    if (queue.next >= queue.count) return fallback;
    return queue.values[queue.next++];
}

}  // namespace xorec
