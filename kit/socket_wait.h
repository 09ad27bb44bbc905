// The one select wrapper: a wait for a single socket to become readable or
// writable. Header-only, so that the library, the outside libraries, the
// simulator and the tests all wait the same way.
#pragma once

#include <winsock2.h>

namespace xodvnt {

enum class Readiness { kReadable, kWritable };

// One select on a fresh set holding only `socket`, with the limit split into
// timeoutMs/1000 seconds and the remainder in microseconds. Returns select's
// result: 1 ready, 0 nothing within the limit, SOCKET_ERROR on failure (the
// last error tells why).
inline int WaitForSocket(SOCKET socket, Readiness readiness, long timeoutMs) noexcept {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    fd_set* readSet = readiness == Readiness::kReadable ? &set : nullptr;
    fd_set* writeSet = readiness == Readiness::kWritable ? &set : nullptr;
    return ::select(0, readSet, writeSet, nullptr, &limit);
}

}  // namespace xodvnt
