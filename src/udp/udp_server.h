// The process-wide UDP notification server.
#pragma once

namespace xodvnt {

// Process attach: allocates the server's tables. Process detach: frees them
// and forgets the socket.
void XoDviNetUdpInit();
void XoDviNetUdpTerm();

}  // namespace xodvnt
