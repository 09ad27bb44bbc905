// The UDP server record and its life: attach and detach, the UDP server
// lock, open and close, and the queue's shared pieces. Attach and detach do
// not take the lock: the loader runs them while no other call of this
// process can be inside.
#include "udp/udp_server_state.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "net/xonet.h"
#include "trace/trace_channel.h"
#include "udp/udp_seams.h"
#include "udp/udp_server.h"

namespace xodvnt {
namespace {

UdpServerState g_state{INVALID_SOCKET, 0, 0, nullptr, 0, nullptr};
UdpTableAllocateFn g_allocate = nullptr;

void ResetState() { g_state = UdpServerState{INVALID_SOCKET, 0, 0, nullptr, 0, nullptr}; }

void* AllocateTable(std::size_t size) {
    return g_allocate != nullptr ? g_allocate(size) : std::malloc(size);
}

void TraceCreateFailed(DWORD lastError) {
    Trace(kNetSevere, "##### Cauld not Get UDP Srerver Mutex [%d]#####\n",
          static_cast<int>(lastError));
}

void TraceWaitFailed(DWORD waitResult) {
    Trace(kNetError, "##### UDP_SrerverMutex Wiat Function Error [%d]#####\n",
          static_cast<int>(waitResult));
}

NamedLock g_lock{kUdpServerLockName, kUdpServerLockTimeoutMs,
                 NamedLockReports{"##### Cauld not Create a UDP Srerver Mutex #####\n",
                                  "##### Cauld not Get UDP Srerver Mutex #####\n",
                                  TraceCreateFailed, TraceWaitFailed}};

// The server holds a Windows Sockets start of its own exactly while it runs:
// the client objects' cleanups, the last of which closes every socket of the
// process, then never take its socket. Process detach forgets the start
// together with the socket.
bool StartServerSockets() {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

}  // namespace

UdpServerState& ServerState() { return g_state; }

// A table that was obtained stays when the other one fails: every operation
// then takes its out-of-memory path, and detach frees what is there.
void XoDviNetUdpInit() {
    ResetState();
    g_state.queue = static_cast<UdpDatagram*>(AllocateTable(sizeof(UdpDatagram) * kUdpTableSize));
    g_state.peerTable = static_cast<UdpPeer*>(AllocateTable(sizeof(UdpPeer) * kUdpTableSize));
    if (!g_state.TablesPresent()) Trace(kNetSevere, "XoDvNet:: XoDviNetUdpInit Out of Memory\n");
}

// An open socket is forgotten, not closed, and so is the server's own start
// of Windows Sockets: the loader's detach must not call into Windows Sockets,
// and the process is ending or the library going, with its socket and start.
void XoDviNetUdpTerm() {
    std::free(g_state.queue);
    std::free(g_state.peerTable);
    ResetState();
}

UdpTableAllocateFn SetUdpTableAllocatorForTesting(UdpTableAllocateFn allocate) {
    const UdpTableAllocateFn old = g_allocate;
    g_allocate = allocate;
    return old;
}

LockHold LockUdpServer() { return g_lock.Acquire(); }

DWORD SetUdpServerLockTimeoutForTesting(DWORD timeoutMs) {
    return g_lock.SetTimeoutForTesting(timeoutMs);
}

SenderText::SenderText(const sockaddr_in& sender) : text{} {
    // inet_ntoa's storage is shared by the thread's later calls: copy at once.
    const char* dotted = ::inet_ntoa(sender.sin_addr);
    for (size_t i = 0; dotted != nullptr && i + 1 < sizeof(text) && dotted[i] != '\0'; ++i) {
        text[i] = dotted[i];
    }
}

void RemoveDatagram(UdpServerState& state, int32_t index) {
    --state.queuedCount;
    std::memmove(&state.queue[index], &state.queue[index + 1],
                 sizeof(UdpDatagram) * static_cast<size_t>(state.queuedCount - index));
}

// 1 when the server runs afterwards. A running server only reports its port;
// a new one empties the queue and the peer table. The caller's port is
// written back (the bound one, or the requested one after a failed bind)
// unless the lock or the tables were missing.
int32_t OpenXoNetUdpServer(uint16_t* port) {
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: OpenXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return 0;
    }
    Trace(kNetCall, "XoDvNet:: OpenXoNetUdpServer\n");
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) {
        Trace(kNetError, "XoDvNet:: OpenXoNetUdpServer Out of Memory Error\n");
        return 0;
    }
    if (state.Running()) {
        if (port != nullptr) *port = state.port;
        Trace(kNetInfo, "XoDvNet:: OpenUDPServer is already running, Port[%d]\n", state.port);
        return 1;
    }
    state.port = port != nullptr ? *port : kUdpDefaultPort;
    Trace(kNetInfo, "XoDvNet:: OpenUDPServer Start Port[%d]\n", state.port);

    int32_t result = 0;
    const bool started = StartServerSockets();
    if (started && XoNet::OpenUDP_Server(&state.socket, &state.port) == 1) {
        Trace(kNetCall, "XoDvNet:: OpenXoNetUDPServer Start\n");
        state.queuedCount = 0;
        state.peerCount = 0;
        result = 1;
    } else {
        if (started) ::WSACleanup();
        Trace(kNetSevere, "XoDvNet:: OpenUDPServer Error\n");
    }
    if (port != nullptr) *port = state.port;
    return result;
}

// Closes only with an empty peer table. Queued datagrams stay until the next
// successful open.
void CloseXoNetUdpServer() {
    const LockHold hold = LockUdpServer();
    if (!hold) {
        Trace(kNetSevere, "XoDvNet:: CloseXoNetUdpServer MutexError(%d)\n",
              static_cast<int>(::GetLastError()));
        return;
    }
    Trace(kNetCall, "XoDvNet:: CloseXoNetUdpServer\n");
    UdpServerState& state = ServerState();
    if (!state.TablesPresent()) return;
    if (state.peerCount != 0) {
        Trace(kNetCall, "XoDvNet:: CloseXoNetUDPServer could not close, Cnt[%d]\n",
              state.peerCount);
        return;
    }
    if (state.Running()) {
        XoNet::CloseUDP_Server(&state.socket);
        ::WSACleanup();
    }
    Trace(kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n");
}

}  // namespace xodvnt
