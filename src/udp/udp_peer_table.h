// The UDP server's peer table: entries 0 to peerCount - 1 in use, in order,
// without holes; walks go from index 0 and a removal moves every later entry
// down one place. Its own operations, add and delete, are in udp_server.h;
// here are the lookups the intake and the delivery make in it, and the
// caller's UdpPeer texts read as bounded texts: a field that lacks its NUL
// ends at the field's end, so no comparison, copy or trace argument reads
// into the next field or past the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bounded_text.h"
#include "udp/udp_server_state.h"
#include "xodvnt.h"

namespace xodvnt {

constexpr std::size_t kPeerIpSize = sizeof(UdpPeer::ip);      // 17
constexpr std::size_t kPeerNodeSize = sizeof(UdpPeer::node);  // 35

// The length of a field's text is BoundedLength(field, size)
// (kit/bounded_text.h): up to its NUL or the field's end.

// Exact, case-sensitive equality of a field's text with a NUL-terminated text.
bool FieldEquals(const char* field, std::size_t size, const char* text);

// Writes the text (at most `size` bytes, NUL-terminated when it is shorter)
// into a field of `size` bytes; bytes after its NUL are left as they were.
void CopyIntoField(char* field, std::size_t size, const char* text, std::size_t textLength);

// A field's text NUL-terminated in storage of its own, for trace arguments
// and for calls that take a terminated text.
template <std::size_t Size>
class FieldText {
public:
    explicit FieldText(const char (&field)[Size]) {
        const std::size_t length = BoundedLength(field, Size);
        for (std::size_t i = 0; i < length; ++i) text_[i] = field[i];
        text_[length] = '\0';
    }
    const char* c_str() const { return text_; }

private:
    char text_[Size + 1];
};

// Index of the first peer whose `ip` equals the text; -1 when none.
int32_t FindPeerByIp(const UdpServerState& state, const char* ip);
// The first peer of type exactly 2 whose `node` equals the text; -1 when none.
int32_t FindNodePeer(const UdpServerState& state, const char* node);

// The node's current address, as learned or resolved, for a caller that
// names its peer by node: written into `peer.ip` from the last entry
// carrying `peer.node`; left as it was when no entry does.
void TakeAddressOfNode(const UdpServerState& state, UdpPeer& peer);

}  // namespace xodvnt
