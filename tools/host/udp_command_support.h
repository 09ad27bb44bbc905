// What the listen and udp-send commands share: number options, datagrams
// shown as text, and peers as the library takes them.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xodvnt.h"

namespace xohost {

inline bool ParseUdpNumber(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

// Printable bytes as they are, the others as \xNN.
inline std::string ShownDatagram(const char* data, int length) {
    std::string shown;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (std::isprint(c) && c != '\\') {
            shown.push_back(char(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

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

}  // namespace xohost
