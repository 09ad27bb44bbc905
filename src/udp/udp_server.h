// The process-wide UDP notification server: one socket, its peer table and
// its datagram queue, shared by every client object of the process and
// guarded by the UDP server lock.
#pragma once

#include <cstdint>

#include "xodvnt.h"

namespace xodvnt {

// Process attach: allocates the server's tables. Process detach: frees them
// and forgets the socket.
void XoDviNetUdpInit();
void XoDviNetUdpTerm();

int32_t OpenXoNetUdpServer(uint16_t* port);
void CloseXoNetUdpServer();
void AddIpAddressXoNetUdpServer(const UdpPeer* peer);
void DeleteIpAddressXoNetUdpServer(const UdpPeer* peer);
int32_t ReadXoNetUdpServer(void* buffer, int32_t size, UdpPeer* peer, uint16_t* senderPort);
int32_t WriteXoNetUdpServer(const void* data, int32_t length, const char* address, uint16_t port);

}  // namespace xodvnt
