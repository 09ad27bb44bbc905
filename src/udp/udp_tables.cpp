#include "udp/udp_tables.h"

#include <cstring>

#include "udp/peer_text.h"

namespace xodvnt {

SenderText::SenderText(const sockaddr_in& sender) : text{} {
    // inet_ntoa's storage is shared by the thread's later calls: copy at once.
    const char* dotted = ::inet_ntoa(sender.sin_addr);
    for (size_t i = 0; dotted != nullptr && i + 1 < sizeof(text) && dotted[i] != '\0'; ++i) {
        text[i] = dotted[i];
    }
}

int32_t FindPeerByIp(const UdpServerState& state, const char* ip) {
    for (int32_t i = 0; i < state.peerCount; ++i) {
        if (FieldEquals(state.peerTable[i].ip, kPeerIpSize, ip)) return i;
    }
    return -1;
}

int32_t FindPeerByNode(const UdpServerState& state, const char* node) {
    for (int32_t i = 0; i < state.peerCount; ++i) {
        if (FieldEquals(state.peerTable[i].node, kPeerNodeSize, node)) return i;
    }
    return -1;
}

int32_t FindNodePeer(const UdpServerState& state, const char* node) {
    for (int32_t i = 0; i < state.peerCount; ++i) {
        const UdpPeer& peer = state.peerTable[i];
        if (peer.type == XODVNT_PEER_BY_NODE && FieldEquals(peer.node, kPeerNodeSize, node)) {
            return i;
        }
    }
    return -1;
}

void RemovePeer(UdpServerState& state, int32_t index) {
    --state.peerCount;
    std::memmove(&state.peerTable[index], &state.peerTable[index + 1],
                 sizeof(UdpPeer) * static_cast<size_t>(state.peerCount - index));
}

int32_t FindDatagramFrom(const UdpServerState& state, const char* ip) {
    for (int32_t i = 0; i < state.queuedCount; ++i) {
        if (std::strcmp(SenderText(state.queue[i].sender).text, ip) == 0) return i;
    }
    return -1;
}

void RemoveDatagram(UdpServerState& state, int32_t index) {
    --state.queuedCount;
    std::memmove(&state.queue[index], &state.queue[index + 1],
                 sizeof(UdpDatagram) * static_cast<size_t>(state.queuedCount - index));
}

}  // namespace xodvnt
