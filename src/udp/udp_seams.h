// Seams for tests of the UDP server: paths the machine cannot produce on
// demand (a table allocation that fails, a lock held for a minute).
#pragma once

#include <windows.h>

#include <cstddef>

namespace xodvnt {

// The allocator of the two tables at attach (null restores malloc). The
// tables are always freed with free, so a replacement hands out malloc's
// blocks or null.
using UdpTableAllocateFn = void* (*)(std::size_t size);
UdpTableAllocateFn SetUdpTableAllocatorForTesting(UdpTableAllocateFn allocate);

// The UDP server lock's time limit (0 restores 60000 ms); returns the old one.
DWORD SetUdpServerLockTimeoutForTesting(DWORD timeoutMs);

}  // namespace xodvnt
