// One read's intake: at most one datagram from the server socket into the
// queue, when its sender is a registered address or it is a status message
// naming a peer registered by node.
#pragma once

#include <cstdint>

#include "udp/udp_server_state.h"

namespace xodvnt {

// Waits up to 50 ms for one datagram. False when the receive failed (traced);
// true otherwise, whether the datagram was queued or dropped. The caller
// skips this while the queue is full.
bool TakeInOneDatagram(UdpServerState& state, unsigned codePage);

}  // namespace xodvnt
