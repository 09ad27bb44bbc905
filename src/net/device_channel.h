// The client object's TCP channel to one device: a socket and the receive
// buffer that one receive fills and several reads hand out.
#pragma once

#include <winsock2.h>

#include <cstdint>

namespace xodvnt {

struct DeviceChannel {
    SOCKET socket = INVALID_SOCKET;  // INVALID_SOCKET while closed
    uint8_t* buffer = nullptr;       // held exactly while the socket is open
    int32_t bufferSize = 0;          // the read size given at open
    int32_t readPosition = 0;        // next byte to hand out
    int32_t dataEnd = 0;             // bytes placed by the last receive; 0 when empty

    bool IsOpen() const { return socket != INVALID_SOCKET; }
};

}  // namespace xodvnt
