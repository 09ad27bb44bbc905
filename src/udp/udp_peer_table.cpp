// The UDP server's peer table: its texts and lookups, adding peers and
// deleting them, with the purge of a deleted peer's queued datagrams.
#include "udp/udp_peer_table.h"

#include <windows.h>

#include <cstring>

#include "addr/address_services.h"
#include "trace/trace_channel.h"
#include "udp/udp_server.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

int32_t FindPeerByNode(const UdpServerState& state, const char* node) {
    for (int32_t i = 0; i < state.peerCount; ++i) {
        if (FieldEquals(state.peerTable[i].node, kPeerNodeSize, node)) return i;
    }
    return -1;
}

void RemovePeer(UdpServerState& state, int32_t index) {
    --state.peerCount;
    std::memmove(&state.peerTable[index], &state.peerTable[index + 1],
                 sizeof(UdpPeer) * static_cast<size_t>(state.peerCount - index));
}

// The caller's record as trace arguments and search keys, each text bounded
// by its field.
struct CallerPeer {
    explicit CallerPeer(const UdpPeer& peer) : type(peer.type), ip(peer.ip), node(peer.node) {}
    int32_t type;
    FieldText<kPeerIpSize> ip;
    FieldText<kPeerNodeSize> node;
};

// The address of a peer named by node, resolved into its new entry under the
// resolver lock (taken inside the UDP server lock, never the other way).
void ResolveNode(UdpPeer& entry, const CallerPeer& caller) {
    Trace(kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[%s]\n", caller.node.c_str());
    if (GetAddressByName(caller.node.c_str(), entry.ip, static_cast<int32_t>(kPeerIpSize)) == 1) {
        const FieldText<kPeerIpSize> resolved(entry.ip);
        Trace(kNetInfo, "XoNetUdpServerAddIp: GetAddressByName [%s]\n", resolved.c_str());
    } else {
        Trace(kNetError, "XoNetUdpServerAddIp: GetAddressByName [%s] Error\n", caller.node.c_str());
    }
}

// Every queued datagram from the removed peer's address goes, whichever
// entry of the table it was queued for.
void PurgeDatagramsFrom(UdpServerState& state, const char* ip) {
    for (int32_t i = 0; i < state.queuedCount;) {
        if (std::strcmp(SenderText(state.queue[i].sender).text, ip) != 0) {
            ++i;
            continue;
        }
        RemoveDatagram(state, i);
        Trace(kNetInfo, "XoDvNet;; Delete IP Remaind Data From[%s] nCnt[%d]\n", ip,
              state.queuedCount);
    }
}

void TraceCouldNotSearch(const CallerPeer& caller, int32_t count) {
    Trace(kNetError, "XoNetUdpServerDeleteIp:: Could not search Type[%d] Ip[%s] Node[%s] Cnt[%d]\n",
          caller.type, caller.ip.c_str(), caller.node.c_str(), count);
}

}  // namespace

// Byte equality of terminated texts is also their equality under any
// double-byte code page: two texts that differ in a lead or trail byte differ.
bool FieldEquals(const char* field, std::size_t size, const char* text) {
    std::size_t i = 0;
    for (; i < size && field[i] != '\0'; ++i) {
        if (field[i] != text[i]) return false;
    }
    return text[i] == '\0';
}

void CopyIntoField(char* field, std::size_t size, const char* text, std::size_t textLength) {
    const std::size_t length = textLength < size ? textLength : size;
    for (std::size_t i = 0; i < length; ++i) field[i] = text[i];
    if (length < size) field[length] = '\0';
}

int32_t FindPeerByIp(const UdpServerState& state, const char* ip) {
    for (int32_t i = 0; i < state.peerCount; ++i) {
        if (FieldEquals(state.peerTable[i].ip, kPeerIpSize, ip)) return i;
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

void TakeAddressOfNode(const UdpServerState& state, UdpPeer& peer) {
    const FieldText<kPeerNodeSize> node(peer.node);
    for (int32_t i = 0; i < state.peerCount; ++i) {
        const UdpPeer& entry = state.peerTable[i];
        if (!FieldEquals(entry.node, kPeerNodeSize, node.c_str())) continue;
        CopyIntoField(peer.ip, kPeerIpSize, entry.ip, BoundedLength(entry.ip, kPeerIpSize));
    }
}

// No duplicate check, and no need for a running server: the next successful
// open drops what was added before it. A failed resolution still adds.
void AddIpAddressXoNetUdpServer(const UdpPeer* peer) {
    if (peer == nullptr) {
        Trace(kNetError, "XoDvNet:: AddIpAddressXoNetUdpServer Peer[NULL] Error\n");
        return;
    }
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: AddIpAddressXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return;
    }
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) return;
    if (state.peerCount >= kUdpTableSize) {
        Trace(kNetError, "XoNetUdpServerAddIp:: Over IpAddress TBL[%d]\n", state.peerCount);
        return;
    }
    const CallerPeer caller(*peer);
    UdpPeer& entry = state.peerTable[state.peerCount];
    std::memset(&entry, 0, sizeof(entry));
    std::memcpy(&entry, peer, sizeof(entry));
    if (caller.type == XODVNT_PEER_BY_ADDRESS) {
        Trace(kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer IP[%s]\n", caller.ip.c_str());
    } else {
        ResolveNode(entry, caller);
    }
    ++state.peerCount;
    Trace(kNetInfo, "XoNetUdpServerAddIp:: Type[%d] Ip[%s] Node[%s] Cnt[%d]\n", caller.type,
          caller.ip.c_str(), caller.node.c_str(), state.peerCount);
}

// Removes the first entry that matches by `ip` (type 1) or by `node` (any
// other type), then purges the queue by that entry's address.
void DeleteIpAddressXoNetUdpServer(const UdpPeer* peer) {
    if (peer == nullptr) {
        Trace(kNetError, "XoDvNet:: DeleteIpAddressXoNetUdpServer Peer[NULL] Error\n");
        return;
    }
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: DeleteIpAddressXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return;
    }
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) return;
    const CallerPeer caller(*peer);
    if (state.peerCount <= 0) {
        TraceCouldNotSearch(caller, state.peerCount);
        return;
    }
    const int32_t index = caller.type == XODVNT_PEER_BY_ADDRESS
                              ? FindPeerByIp(state, caller.ip.c_str())
                              : FindPeerByNode(state, caller.node.c_str());
    if (index < 0) {
        TraceCouldNotSearch(caller, state.peerCount);
        return;
    }
    const FieldText<kPeerIpSize> removedIp(state.peerTable[index].ip);
    RemovePeer(state, index);
    Trace(kNetInfo, "XoNetUdpServerDeleteIp:: Type[%d] Ip[%s] Node[%s] RemainCnt[%d]\n",
          caller.type, caller.ip.c_str(), caller.node.c_str(), state.peerCount);
    PurgeDatagramsFrom(state, removedIp.c_str());
}

}  // namespace xodvnt
