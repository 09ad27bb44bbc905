// The UDP server lock: serialises every UDP server operation of this process
// and of every other process that loads the library (each keeps its own
// record; the mutex is shared by name).
#pragma once

#include <windows.h>

#include "common/named_lock.h"

namespace xodvnt {

constexpr char kUdpServerLockName[] = "__=XoDvNetXoUDPServerLock_Mutex_NAME=_";
constexpr DWORD kUdpServerLockTimeoutMs = 60000;

// Waits up to the lock's time limit (60000 ms); an empty hold when the mutex
// cannot be created or the wait ends badly, both reported to the debugger
// output and the trace.
LockHold LockUdpServer();

}  // namespace xodvnt
