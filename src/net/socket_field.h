// The one way a socket field is closed: the socket goes and the field reads
// INVALID_SOCKET afterwards, so no path leaves a stale value behind.
#pragma once

#include <winsock2.h>

namespace xodvnt {

inline void CloseSocketField(SOCKET* field) {
    if (*field != INVALID_SOCKET) ::closesocket(*field);
    *field = INVALID_SOCKET;
}

}  // namespace xodvnt
