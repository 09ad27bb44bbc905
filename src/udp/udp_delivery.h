// One read's delivery: the oldest queued datagram from the asked-for peer.
#pragma once

#include <cstdint>

#include "udp/udp_server_state.h"

namespace xodvnt {

// Hands out the oldest datagram from the peer's address: its sender port
// through `senderPort`, its first min(length, size) bytes into `buffer`, and
// removes it. For a peer of type 2 the address is the last table entry with
// the same node (written back into `peer->ip`), else the peer's own `ip`.
// The byte count handed out, or -1 when nothing was.
int32_t DeliverOneDatagram(UdpServerState& state, void* buffer, int32_t size, UdpPeer& peer,
                           uint16_t& senderPort);

}  // namespace xodvnt
