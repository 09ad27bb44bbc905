// Attach and detach of the UDP server record. Neither takes the lock: the
// loader runs them while no other call of this process can be inside.
#include "udp/udp_server_state.h"

#include <cstdlib>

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

}  // namespace xodvnt
