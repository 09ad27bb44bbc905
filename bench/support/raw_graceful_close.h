// The raw side of a device channel's close, as the library does it: ask for
// the close notice, end our side, wait up to 5000 ms for the device's end
// (draining what it still sends), then close the socket before the event.
// `afterNotice`, when given, runs once the wait has ended, before the close.
#pragma once

#include <winsock2.h>

#include "unique_resource.h"

namespace xobench {

inline void RawGracefulClose(xodvnt::UniqueSocket& socket, void (*afterNotice)() = nullptr) {
    const xodvnt::UniqueSocketEvent owned(::WSACreateEvent());
    WSAEVENT event = owned.get();
    const SOCKET s = socket.get();
    ::WSAEventSelect(s, event, FD_READ | FD_CLOSE);
    ::shutdown(s, SD_SEND);
    char sink[256];
    for (;;) {
        if (::WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE) != WSA_WAIT_EVENT_0) break;
        WSANETWORKEVENTS events;
        ::WSAEnumNetworkEvents(s, event, &events);
        if (events.lNetworkEvents & FD_CLOSE) break;
        while (::recv(s, sink, sizeof(sink), 0) > 0) {
        }
    }
    if (afterNotice != nullptr) afterNotice();
    socket.reset();
}

}  // namespace xobench
