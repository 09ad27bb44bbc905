// Opening and closing the process's UDP server socket.
#include <winsock2.h>
#include <windows.h>

#include "net/xonet.h"
#include "trace/trace_channel.h"
#include "udp/udp_server.h"
#include "udp/udp_server_lock.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

// The server holds a Windows Sockets start of its own exactly while it runs:
// the client objects' cleanups, the last of which closes every socket of the
// process, then never take its socket. Process detach forgets the start
// together with the socket.
bool StartServerSockets() {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

}  // namespace

// 1 when the server runs afterwards. A running server only reports its port;
// a new one empties the queue and the peer table. The caller's port is
// written back (the bound one, or the requested one after a failed bind)
// unless the lock or the tables were missing.
int32_t OpenXoNetUdpServer(uint16_t* port) {
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: OpenXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return 0;
    }
    Trace(kNetCall, "XoDvNet:: OpenXoNetUdpServer\n");
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) {
        Trace(kNetError, "XoDvNet:: OpenXoNetUdpServer Out of Memory Error\n");
        return 0;
    }
    if (state.Running()) {
        if (port != nullptr) *port = state.port;
        Trace(kNetInfo, "XoDvNet:: OpenUDPServer is already running, Port[%d]\n", state.port);
        return 1;
    }
    state.port = port != nullptr ? *port : kUdpDefaultPort;
    Trace(kNetInfo, "XoDvNet:: OpenUDPServer Start Port[%d]\n", state.port);

    int32_t result = 0;
    const bool started = StartServerSockets();
    if (started && XoNet::OpenUDP_Server(&state.socket, &state.port) == 1) {
        Trace(kNetCall, "XoDvNet:: OpenXoNetUDPServer Start\n");
        state.queuedCount = 0;
        state.peerCount = 0;
        result = 1;
    } else {
        if (started) ::WSACleanup();
        Trace(kNetSevere, "XoDvNet:: OpenUDPServer Error\n");
    }
    if (port != nullptr) *port = state.port;
    return result;
}

// Closes only with an empty peer table. Queued datagrams stay until the next
// successful open.
void CloseXoNetUdpServer() {
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: CloseXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return;
    }
    Trace(kNetCall, "XoDvNet:: CloseXoNetUdpServer\n");
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) return;
    if (state.peerCount != 0) {
        Trace(kNetCall, "XoDvNet:: CloseXoNetUDPServer could not close, Cnt[%d]\n",
              state.peerCount);
        return;
    }
    if (state.Running()) {
        XoNet::CloseUDP_Server(&state.socket);
        ::WSACleanup();
    }
    Trace(kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n");
}

}  // namespace xodvnt
