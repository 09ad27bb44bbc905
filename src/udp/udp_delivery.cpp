// Delivery: what leaves the UDP server. A read takes in at most one datagram
// (udp_datagram_intake.cpp), then hands the asked-for peer's oldest queued
// datagram to the host; a write sends one datagram from the server socket.
#include <windows.h>

#include <cstring>

#include "net/xonet.h"
#include "trace/trace_channel.h"
#include "udp/udp_peer_table.h"
#include "udp/udp_server.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

constexpr int32_t kSendWaitMs = 5000;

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

// Index of the oldest datagram whose sender's dotted address equals the
// text; -1 when none.
int32_t FindDatagramFrom(const UdpServerState& state, const char* ip) {
    for (int32_t i = 0; i < state.queuedCount; ++i) {
        if (std::strcmp(SenderText(state.queue[i].sender).text, ip) == 0) return i;
    }
    return -1;
}

// Hands out the oldest datagram from the peer's address: its sender port
// through `senderPort`, its first min(length, size) bytes into `buffer`, and
// removes it. For a peer of type 2 the address is the last table entry with
// the same node (written back into `peer->ip`), else the peer's own `ip`.
// The byte count handed out, or -1 when nothing was.
int32_t DeliverOneDatagram(UdpServerState& state, void* buffer, int32_t size, UdpPeer& peer,
                           uint16_t& senderPort) {
    if (peer.type == XODVNT_PEER_BY_NODE) TakeAddressOfNode(state, peer);
    const FieldText<kPeerIpSize> target(peer.ip);

    const int32_t index = FindDatagramFrom(state, target.c_str());
    if (index < 0) return -1;
    const UdpDatagram& entry = state.queue[index];
    senderPort = ::ntohs(entry.sender.sin_port);
    const int32_t copied = entry.length <= size ? entry.length : size;
    if (copied > 0) std::memcpy(buffer, entry.data, static_cast<size_t>(copied));
    RemoveDatagram(state, index);
    Trace(kNetInfo, "XoDvNet;; ReadUDPData From[%s] nCnt[%d]\n", target.c_str(), state.queuedCount);
    return copied;
}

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
