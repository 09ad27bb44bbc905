// XoNet::CloseDevice: the graceful close of a device connection. Our side of
// the stream is shut down first, so that the device sees its end and answers
// with its own; only then, or after 5000 ms of silence, is the socket closed.
// Closing before the wait would leave nothing to wake it.
#include <windows.h>

#include "unique_resource.h"
#include "net/socket_field.h"
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr DWORD kCloseNoticeLimitMs = 5000;

// Reads and drops what the device still sends (the channel discards its
// bytes at close anyway), so that unread data cannot hold the notice back.
// The socket is non-blocking here; stops at the deadline. True when the
// device's end of stream was read.
bool DiscardPendingUntilEnd(SOCKET socket, ULONGLONG deadline) {
    char sink[4096];
    for (;;) {
        const int received = ::recv(socket, sink, sizeof(sink), 0);
        if (received == 0) return true;
        if (received == SOCKET_ERROR || ::GetTickCount64() >= deadline) return false;
    }
}

// Waits for the device's close notice until the deadline and traces the
// outcome by the wait's result.
void AwaitCloseNotice(SOCKET socket, WSAEVENT event) {
    const ULONGLONG deadline = ::GetTickCount64() + kCloseNoticeLimitMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        const DWORD remaining = now < deadline ? DWORD(deadline - now) : 0;
        DWORD waited = ::WSAWaitForMultipleEvents(1, &event, FALSE, remaining, FALSE);
        // A device that never stops sending keeps the event signalled: the
        // bound holds all the same.
        if (waited == WSA_WAIT_EVENT_0 && remaining == 0) waited = WSA_WAIT_TIMEOUT;
        if (waited == WSA_WAIT_EVENT_0) {
            WSANETWORKEVENTS events{};
            if (::WSAEnumNetworkEvents(socket, event, &events) == SOCKET_ERROR) {
                ::WSAResetEvent(event);
            }
            bool noticed = (events.lNetworkEvents & FD_CLOSE) != 0;
            if (!noticed) noticed = DiscardPendingUntilEnd(socket, deadline);
            if (noticed) {
                Trace(kNetCall, "XoNet:: CloseDevice FD_CLOSED\n");
                return;
            }
            continue;
        }
        if (waited == WSA_WAIT_TIMEOUT) {
            Trace(kNetSevere, "XoNet:: CloseDevice WSA_WAIT_TIMEOUT\n");
        } else if (waited == WSA_WAIT_FAILED) {
            Trace(kNetSevere, "XoNet:: CloseDevice WSA_WAIT_FAILED[%d]\n", ::WSAGetLastError());
        } else {
            Trace(kNetSevere, "XoNet:: CloseDevice WSAWait Ret[%d]\n", static_cast<int>(waited));
        }
        return;
    }
}

}  // namespace

// Takes at most 5000 ms beyond the system calls; every path ends with the
// socket closed and the field at INVALID_SOCKET.
void XoNet::CloseDevice(SOCKET* field) {
    Trace(kNetCall, "XoNet:: CloseDevice\n");
    if (*field == INVALID_SOCKET) return;
    const SOCKET socket = *field;

    const UniqueSocketEvent event(::WSACreateEvent());
    if (!event) {
        Trace(kNetError, "XoNet:: CloseDevice WSACreateEvent Error[%d]\n", ::WSAGetLastError());
        CloseSocketField(field);
        return;
    }
    // FD_READ too: data still arriving must be read for the notice to come.
    if (::WSAEventSelect(socket, event.get(), FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        Trace(kNetError, "XoNet:: CloseDevice WSAEventSelect Error[%d]\n", ::WSAGetLastError());
    } else {
        // Its failure (a connection already gone) shows in the wait's outcome.
        ::shutdown(socket, SD_SEND);
        AwaitCloseNotice(socket, event.get());
    }
    CloseSocketField(field);
    // The event goes with its owner, after the socket.
}

}  // namespace xodvnt
