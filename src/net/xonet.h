// XoNet: the socket layer and the base of the client object. Its constructor
// starts Windows Sockets 1.1 and its destructor cleans it up, once per client
// object. The operations hold no state: each works on the socket value, or
// the socket field, that its caller passes in.
#pragma once

#include <winsock2.h>

#include <cstdint>

namespace xodvnt {

class XoNet {
public:
    XoNet();
    ~XoNet();
    XoNet(const XoNet&) = delete;
    XoNet& operator=(const XoNet&) = delete;

    // TCP. The open sets the field to INVALID_SOCKET first and leaves it so on
    // failure. The close ends our side of the stream, waits up to 5000 ms for
    // the device's end, and always leaves the socket closed and the field
    // INVALID_SOCKET. Reads and sends wait at most timeoutMs for readiness.
    static int32_t OpenDevice(SOCKET* field, int32_t port, const char* address);
    static void CloseDevice(SOCKET* field);
    static int32_t ReadDevice(SOCKET socket, void* buffer, int32_t size, int32_t timeoutMs);
    static int32_t SendDevice(SOCKET socket, const void* data, int32_t length, int32_t timeoutMs);

    // UDP. OpenUDP_Server binds any local address at *port and writes the
    // bound port back on success.
    static int32_t OpenUDP_Server(SOCKET* field, uint16_t* port);
    static void CloseUDP_Server(SOCKET* field);
    static int32_t ReadUDP_Server(SOCKET socket, void* buffer, int32_t size, sockaddr_in* from,
                                  int32_t timeoutMs);
    static int32_t SendUDP_Server(SOCKET socket, const void* data, int32_t length,
                                  const sockaddr_in* to, int32_t timeoutMs);
};

// Seam for tests: the start call the constructor makes.
using WsaStartupFn = int(WINAPI*)(WORD, LPWSADATA);
WsaStartupFn SetWsaStartupForTesting(WsaStartupFn startup);

}  // namespace xodvnt
