// What the UDP server tests share: peers as hosts fill them in, and the
// trace lines of the server's common paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"
#include "trace_words.h"
#include "xodvnt.h"

namespace udptest {

using Lines = std::vector<xotest::TraceLine>;

inline UdpPeer Peer(int32_t type, const std::string& ip, const std::string& node = "") {
    UdpPeer peer;
    std::memset(&peer, 0, sizeof(peer));
    peer.type = type;
    std::memcpy(peer.ip, ip.data(), ip.size() < sizeof(peer.ip) ? ip.size() : sizeof(peer.ip));
    std::memcpy(peer.node, node.data(),
                node.size() < sizeof(peer.node) ? node.size() : sizeof(peer.node));
    return peer;
}
inline UdpPeer ByAddress(const std::string& ip) { return Peer(1, ip); }
inline UdpPeer ByNode(const std::string& node) { return Peer(2, "", node); }

inline std::string N(int value) { return std::to_string(value); }

inline Lines OpenLines(int requested) {
    using namespace xotest;
    return {{kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
            {kNetInfo, "XoDvNet:: OpenUDPServer Start Port[" + N(requested) + "]\n"},
            {kNetCall, "XoNet:: OpenUDP_Server Port[" + N(requested) + "]\n"},
            {kNetCall, "XoDvNet:: OpenXoNetUDPServer Start\n"}};
}

// A receive of `size` bytes from `from` (before what the intake does with it).
inline Lines Received(const std::string& from, int size) {
    using namespace xotest;
    return {{kNetData, "XoNet:: ReadUDP Sock[{sock}] ReadSize[256]\n"},
            {kNetInfo, "XoDvNet;; ReadUDPNetwork From[" + from + "] Size[" + N(size) + "]\n"}};
}

inline xotest::TraceLine Saved(int count) {
    return {xotest::kNetCall, "XoDvNet;; Save UDP Data nCnt[" + N(count) + "]\n"};
}

inline xotest::TraceLine Delivered(const std::string& from, int count) {
    return {xotest::kNetInfo, "XoDvNet;; ReadUDPData From[" + from + "] nCnt[" + N(count) + "]\n"};
}

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace udptest
