// The datagram queue of the UDP server record: entries 0 to queuedCount - 1
// in use, in order of arrival, without holes. Linear walks from index 0; a
// removal moves every later entry down one place.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "udp/udp_server_state.h"

namespace xodvnt {

// Dotted text of a sender's address (inet_ntoa), in storage of the caller's.
struct SenderText {
    explicit SenderText(const sockaddr_in& sender);
    char text[16];
};

void RemoveDatagram(UdpServerState& state, int32_t index);

}  // namespace xodvnt
