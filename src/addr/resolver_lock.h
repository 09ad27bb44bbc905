// The resolver lock: the platform resolver hands back its host record and its
// address text in static storage shared by every caller, so each resolution,
// from the lookup to the last read of that storage, runs under this lock.
#pragma once

#include <windows.h>

#include "common/named_lock.h"

namespace xodvnt {

constexpr char kResolverLockName[] = "__=XoDvNetXoWinSockStatic-MemoryLock_Mutex_NAME=_";
constexpr DWORD kResolverLockTimeoutMs = 60000;

// Waits up to the lock's time limit (60000 ms); an empty hold when the mutex
// cannot be created or the wait ends badly, both reported to the debugger
// output and the trace.
LockHold LockXoWinsock();

// Seam for tests: replaces the time limit (0 restores 60000 ms); returns the old one.
DWORD SetResolverLockTimeoutForTesting(DWORD timeoutMs);

}  // namespace xodvnt
