// What the listen and udp-send commands share: peers as the library takes
// them, and why the server did not open (number options and bytes as text
// are in command_text.h).
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_text.h"
#include "dotted_ipv4.h"
#include "xodvnt.h"

namespace xohost {

// A peer named by address (type 1) or by node (type 2); texts that do not
// fit their fields are refused.
inline bool MakePeer(int32_t type, const std::string& text, UdpPeer& peer) {
    std::memset(&peer, 0, sizeof(peer));
    peer.type = type;
    char* field = type == XODVNT_PEER_BY_ADDRESS ? peer.ip : peer.node;
    const std::size_t size = type == XODVNT_PEER_BY_ADDRESS ? sizeof(peer.ip) : sizeof(peer.node);
    if (text.empty() || text.size() >= size) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

// Why the UDP server could not open on `port`, in a user's words with the
// system's: the library says only that it failed, so this binds the port
// itself, once, and tells what the system answered.
std::string UdpOpenFailure(long port);

}  // namespace xohost
