// Sending one datagram from the UDP server socket, to any address.
#include <windows.h>

#include "net/xonet.h"
#include "trace/trace_channel.h"
#include "udp/udp_server.h"
#include "udp/udp_server_lock.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

constexpr int32_t kSendWaitMs = 5000;

bool WriteArgumentsAccepted(const void* data, int32_t length, const char* address) {
    if (length < 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetUdpServer WriteSize[%d] Error\n", length);
        return false;
    }
    if (data == nullptr && length > 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetUdpServer Data[NULL] WriteSize[%d] Error\n", length);
        return false;
    }
    if (address == nullptr) {
        Trace(kNetError, "XoDvNet:: WriteXoNetUdpServer IP[NULL] Error\n");
        return false;
    }
    return true;
}

}  // namespace

// The send's result (bytes sent; 0 when not writable within 5000 ms; -1 when
// it failed), 0 without the lock, -1 when the server is not running. The
// address is not validated: a text that is not one sends to 255.255.255.255.
int32_t WriteXoNetUdpServer(const void* data, int32_t length, const char* address, uint16_t port) {
    if (!WriteArgumentsAccepted(data, length, address)) return -1;
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: WriteXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return 0;
    }
    const UdpServerState& state = ServerState();
    if (!state.TablesPresent()) {
        Trace(kNetError, "XoDvNet:: WriteXoNetUdpServer Out Of Memory\n");
        return -1;
    }
    if (!state.Running()) {
        Trace(kNetError, "XoDvNet:: WriteXoNetUdpServer is not runned\n");
        return -1;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = ::inet_addr(address);
    destination.sin_port = ::htons(port);
    return XoNet::SendUDP_Server(state.socket, data, length, &destination, kSendWaitMs);
}

}  // namespace xodvnt
