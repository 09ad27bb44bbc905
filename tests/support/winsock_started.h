// Whether this process has Windows Sockets started (by anyone): a socket can
// be made, or making one fails for another reason than WSANOTINITIALISED.
#pragma once

#include <winsock2.h>

#include "unique_resource.h"

namespace xotest {

inline bool WinsockStarted() {
    const xodvnt::UniqueSocket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s) return ::WSAGetLastError() != WSANOTINITIALISED;
    return true;
}

}  // namespace xotest
