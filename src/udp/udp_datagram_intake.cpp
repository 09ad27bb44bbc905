// Intake: what enters the UDP server's queue from its socket.
#include <cstring>

#include "net/xonet.h"
#include "trace/trace_channel.h"
#include "status_message.h"
#include "udp/udp_peer_table.h"
#include "udp/udp_server_state.h"

namespace xodvnt {
namespace {

constexpr int32_t kReceiveWaitMs = 50;
constexpr uint8_t kStatusMessageType = 1;

void Append(UdpServerState& state, const sockaddr_in& sender, int32_t length,
            const uint8_t (&area)[kUdpDatagramSize]) {
    UdpDatagram& entry = state.queue[state.queuedCount];
    entry.sender = sender;
    entry.length = length;
    std::memcpy(entry.data, area, sizeof(entry.data));
    ++state.queuedCount;
}

// A status message from a sender not yet in the table: its node name may
// name a peer of type 2, which then learns the sender's address.
void TakeInStatusMessage(UdpServerState& state, const sockaddr_in& sender, const char* senderText,
                         int32_t length, const uint8_t (&area)[kUdpDatagramSize],
                         unsigned codePage) {
    char name[kNodeNameMax + 1];
    if (!ReadStatusNodeName(area, static_cast<size_t>(length), codePage, name)) {
        const StatusText text = StatusMessageText(area, static_cast<size_t>(length));
        char shown[kUdpDatagramSize - kStatusTextOffset + 1] = {};
        if (text.begin != nullptr) std::memcpy(shown, text.begin, text.length);
        Trace(kNetSevere, "XoDvNet;; Device Status Message[%s] Error\n", shown);
        return;
    }
    const int32_t index = FindNodePeer(state, name);
    if (index < 0) return;
    UdpPeer& peer = state.peerTable[index];
    CopyIntoField(peer.ip, kPeerIpSize, senderText, std::strlen(senderText));
    Append(state, sender, length, area);
    Trace(kNetInfo, "XoDvNet;; Save UDP Data nCnt[%d] From Node Name[%s]\n", state.queuedCount,
          name);
}

}  // namespace

bool TakeInOneDatagram(UdpServerState& state, unsigned codePage) {
    uint8_t area[kUdpDatagramSize] = {};
    sockaddr_in sender{};
    const int32_t received =
        XoNet::ReadUDP_Server(state.socket, area, kUdpDatagramSize, &sender, kReceiveWaitMs);
    if (received < 0) {
        Trace(kNetError, "XoDvNet:: ReadUDP_Server Error Code[%d]\n", received);
        return false;
    }
    if (received == 0) return true;  // nothing came, or an empty datagram

    const SenderText senderText(sender);
    Trace(kNetInfo, "XoDvNet;; ReadUDPNetwork From[%s] Size[%d]\n", senderText.text, received);
    if (FindPeerByIp(state, senderText.text) >= 0) {
        Append(state, sender, received, area);
        Trace(kNetCall, "XoDvNet;; Save UDP Data nCnt[%d]\n", state.queuedCount);
        return true;
    }
    if (area[0] == kStatusMessageType) {
        TakeInStatusMessage(state, sender, senderText.text, received, area, codePage);
    }
    return true;
}

}  // namespace xodvnt
