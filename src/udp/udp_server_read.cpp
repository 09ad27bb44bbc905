// The host's poll of the UDP server: one intake, then one delivery.
#include <windows.h>

#include "trace/trace_channel.h"
#include "udp/udp_datagram_intake.h"
#include "udp/udp_delivery.h"
#include "udp/udp_server.h"
#include "udp/udp_server_lock.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

// A call that cannot be served as asked is refused before it takes anything
// in or touches anything.
bool ReadArgumentsAccepted(const void* buffer, int32_t size, const UdpPeer* peer,
                           const uint16_t* senderPort) {
    if (size < 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer ReadSize[%d] Error\n", size);
        return false;
    }
    if (buffer == nullptr && size > 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer Buffer[NULL] ReadSize[%d] Error\n", size);
        return false;
    }
    if (peer == nullptr) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer Peer[NULL] Error\n");
        return false;
    }
    if (senderPort == nullptr) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer Port[NULL] Error\n");
        return false;
    }
    return true;
}

}  // namespace

// The byte count handed out (even after a failed receive); else 0, or -1
// when the receive failed. 0 also when the lock was not obtained; -1 when
// the server is not running or has no tables.
int32_t ReadXoNetUdpServer(void* buffer, int32_t size, UdpPeer* peer, uint16_t* senderPort) {
    if (!ReadArgumentsAccepted(buffer, size, peer, senderPort)) return -1;
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: ReadXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return 0;
    }
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer Out Of Memory\n");
        return -1;
    }
    if (!state.Running()) {
        Trace(kNetError, "XoDvNet:: ReadXoNetUdpServer is not runned\n");
        return -1;
    }
    int32_t result = 0;
    // A full queue takes nothing in; the datagrams wait in the socket's
    // receive buffer until a delivery or a purge frees a place.
    if (state.queuedCount < kUdpTableSize && !TakeInOneDatagram(state, ::GetACP())) result = -1;
    const int32_t handedOut = DeliverOneDatagram(state, buffer, size, *peer, *senderPort);
    if (handedOut >= 0) result = handedOut;
    return result;
}

}  // namespace xodvnt
