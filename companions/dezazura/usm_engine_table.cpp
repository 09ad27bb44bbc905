/*
 * Keeps a process-wide map of engine states by string key, guarded by one reader/writer lock.
 * Lookups copy an entry out under the shared lock, so callers work on their own copy and store
 * changes through KeepEngine (whole entry) or KeepClock (clock fields only).
 */
#include "usm_engine_table.h"

#include <map>

namespace dezazura {
namespace {

// Never destroyed while contexts may run: freed with the library's other
// statics at unload, when no call is in flight.
SRWLOCK g_lock = SRWLOCK_INIT;
std::map<std::string, EngineState> g_engines;  // under g_lock

}  // namespace

int32_t EngineState::TimeNow() const {
    const ULONGLONG elapsed = (::GetTickCount64() - syncedAt) / 1000;
    // Added in 64 bits, then held at the int32_t maximum instead of wrapping. A time of 100 synced
    // 2500 ms ago gives 102.
    const ULONGLONG now = ULONGLONG(time) + elapsed;
    return now > 0x7FFFFFFFull ? 0x7FFFFFFF : int32_t(now);
}

bool FindEngine(const std::string& key, EngineState& out) {
    ::AcquireSRWLockShared(&g_lock);
    auto it = g_engines.find(key);
    const bool found = it != g_engines.end();
    try {
        // Copying may allocate and throw, hence the release in the handler. On a miss `out` stays
        // unchanged.
        if (found) out = it->second;
    } catch (...) {
        ::ReleaseSRWLockShared(&g_lock);
        throw;
    }
    ::ReleaseSRWLockShared(&g_lock);
    return found;
}

void KeepEngine(const std::string& key, const EngineState& state) {
    EngineState copy = state;  // allocations outside the lock
    ::AcquireSRWLockExclusive(&g_lock);
    try {
        g_engines[key] = std::move(copy);
    } catch (...) {
        ::ReleaseSRWLockExclusive(&g_lock);
        throw;
    }
    ::ReleaseSRWLockExclusive(&g_lock);
}

void KeepClock(const std::string& key, const EngineState& state) {
    ::AcquireSRWLockExclusive(&g_lock);
    auto it = g_engines.find(key);
    // An entry forgotten meanwhile is not recreated with clock fields alone.
    if (it != g_engines.end()) {
        it->second.timed = state.timed;
        it->second.boots = state.boots;
        it->second.time = state.time;
        it->second.syncedAt = state.syncedAt;
    }
    ::ReleaseSRWLockExclusive(&g_lock);
}

void ForgetEngine(const std::string& key) {
    ::AcquireSRWLockExclusive(&g_lock);
    g_engines.erase(key);
    ::ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace dezazura
