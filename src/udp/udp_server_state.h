// The process's one UDP server record, and what the server's files share
// about it. Each process that loads the library has its own record; the UDP
// server lock guards it, except during attach and detach.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/named_lock.h"
#include "xodvnt.h"

namespace xodvnt {

constexpr int32_t kUdpTableSize = 128;
constexpr int32_t kUdpDatagramSize = 256;
constexpr uint16_t kUdpDefaultPort = 54926;

// One queued datagram, written whole at intake and never changed afterwards.
struct UdpDatagram {
    sockaddr_in sender;              // as the receive filled it: port and address in network order
    int32_t length;                  // 1 to 256
    uint8_t data[kUdpDatagramSize];  // zero after `length`
};

struct UdpServerState {
    SOCKET socket;
    uint16_t port;
    int32_t queuedCount;  // "nCnt"
    UdpDatagram* queue;
    int32_t peerCount;  // "Cnt"
    UdpPeer* peerTable;

    bool TablesPresent() const { return queue != nullptr && peerTable != nullptr; }
    bool Running() const { return socket != INVALID_SOCKET; }
};

// The record itself; read or changed only under LockUdpServer.
UdpServerState& ServerState();

// The UDP server lock: serialises every UDP server operation of this process
// and of every other process that loads the library (each keeps its own
// record; the mutex is shared by name).
constexpr char kUdpServerLockName[] = "__=XoDvNetXoUDPServerLock_Mutex_NAME=_";
constexpr DWORD kUdpServerLockTimeoutMs = 60000;

// Waits up to the lock's time limit (60000 ms); an empty hold when the mutex
// cannot be created or the wait ends badly, both reported to the debugger
// output and the trace.
LockHold LockUdpServer();

// The queue: entries 0 to queuedCount - 1 in use, in order of arrival,
// without holes. Walks go from index 0; a removal moves every later entry
// down one place.

// Dotted text of a sender's address (inet_ntoa), in storage of the caller's.
struct SenderText {
    explicit SenderText(const sockaddr_in& sender);
    char text[16];
};

void RemoveDatagram(UdpServerState& state, int32_t index);

// One read's intake (udp_datagram_intake.cpp): at most one datagram from the
// server socket into the queue, when its sender is a registered address or
// it is a status message naming a peer registered by node. Waits up to 50 ms
// for one datagram. False when the receive failed (traced); true otherwise,
// whether the datagram was queued or dropped. The caller skips this while
// the queue is full.
bool TakeInOneDatagram(UdpServerState& state, unsigned codePage);

}  // namespace xodvnt
