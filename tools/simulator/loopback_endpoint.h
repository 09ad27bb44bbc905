// The one way the simulator's sides read an address to serve on: it serves
// loopback only, so that a test or a person trying the library never opens
// a device to another network.
#pragma once

#include <winsock2.h>

#include <string>

namespace devsim {

// "a.b.c.d:port": four decimal parts 0..255 with a = 127, and a decimal port
// 0..65535 (0: any free port). False for anything else, `out` then untouched.
bool ParseLoopbackEndpoint(const std::string& text, sockaddr_in& out);

}  // namespace devsim
