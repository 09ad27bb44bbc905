// Whether this process has Windows Sockets started (by anyone): a socket can
// be made, or making one fails for another reason than WSANOTINITIALISED.
#pragma once

#include <winsock2.h>

namespace xotest {

inline bool WinsockStarted() {
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return ::WSAGetLastError() != WSANOTINITIALISED;
    ::closesocket(s);
    return true;
}

}  // namespace xotest
