#include "udp/udp_delivery.h"

#include <cstring>

#include "trace/trace_channel.h"
#include "udp/udp_peer_table.h"
#include "udp/udp_tables.h"

namespace xodvnt {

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

}  // namespace xodvnt
