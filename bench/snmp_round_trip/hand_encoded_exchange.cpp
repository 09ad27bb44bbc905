/*
 * Performs SNMP sets one at a time over a single UDP socket. RoundTrip sends a request up to three
 * times, and after each send AwaitResponse filters the arriving datagrams by sender, tag and id.
 * Successive calls share the socket, the buffer and the id counter, so calls on one object must
 * not overlap. Winsock must be started before an object is constructed, since the constructor
 * opens the socket.
 */
#include "hand_encoded_exchange.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "snmp_set_request.h"

namespace xobench {

SnmpPeer MakePeer(const std::string& label, const std::string& text) {
    SnmpPeer peer;
    peer.label = label;
    peer.text = text;
    const size_t colon = text.find(':');
    peer.address.sin_family = AF_INET;
    peer.address.sin_addr.s_addr = ::inet_addr(text.substr(0, colon).c_str());
    peer.address.sin_port = htons(u_short(colon == std::string::npos ? 161 : std::atoi(text.c_str() + colon + 1)));
    return peer;
}

// The peer is kept by reference, so it must outlive this object.
HandEncodedExchange::HandEncodedExchange(const SnmpPeer& peer, std::string community, const uint8_t* oid,
                                         std::size_t oidLength, std::string value)
    : peer_(peer),
      community_(std::move(community)),
      oid_(oid, oid + oidLength),
      value_(std::move(value)),
      socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)),
      buffer_(65536) {}

bool HandEncodedExchange::RoundTrip() {
    const std::vector<uint8_t> request = SnmpSetRequest(++requestId_, community_, oid_, value_);
    const std::vector<uint8_t> idBytes = ber::Integer(requestId_);
    const std::string id(idBytes.begin(), idBytes.end());
    // Each resend carries the same id, so a late answer to an earlier send still counts. A silent
    // agent costs 200 + 400 + 800 = 1400 ms.
    for (long waitMs : {200L, 400L, 800L}) {
        if (::sendto(socket_.get(), reinterpret_cast<const char*>(request.data()), int(request.size()), 0,
                     reinterpret_cast<const sockaddr*>(&peer_.address), sizeof(peer_.address)) < 0) {
            return false;
        }
        if (AwaitResponse(id, waitMs)) return true;
    }
    return false;
}

// True when a Response with this request-id comes from the agent within
// `waitMs`; other datagrams are dropped (the wait starts again after each,
// which only matters for a peer that sends strays).
bool HandEncodedExchange::AwaitResponse(const std::string& id, long waitMs) {
    for (;;) {
        // select overwrites the set, so it is rebuilt on each pass.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket_.get(), &set);
        timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
        if (::select(0, &set, nullptr, nullptr, &limit) <= 0) return false;
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int n = ::recvfrom(socket_.get(), buffer_.data(), int(buffer_.size()), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) return false;
        if (from.sin_addr.s_addr != peer_.address.sin_addr.s_addr || from.sin_port != peer_.address.sin_port) {
            continue;
        }
        const std::string bytes(buffer_.data(), size_t(n));
        if (bytes.find('\xA2') != std::string::npos && bytes.find(id) != std::string::npos) return true;
    }
}

}  // namespace xobench
