// The buffered TCP channel to one device: a socket and the receive buffer
// that one receive fills and several reads hand out. One per client object.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "unique_resource.h"

namespace xodvnt {

class DeviceChannel {
public:
    DeviceChannel() = default;
    // An open channel is closed first, with its graceful close.
    ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // 1 when the channel is open with a receive buffer of `readSize` bytes
    // from the run-time heap; 0 otherwise, with the channel as it was.
    int32_t Open(int32_t port, const char* address, int32_t readSize);
    // Bytes copied (never joined across receives); 0 when nothing came
    // within 50 ms or none were wanted; -1 when closed, on a receive error,
    // or when the device has ended the connection. With the buffer empty and
    // at least its size wanted, the receive goes straight into `buffer`.
    int32_t Read(void* buffer, int32_t wanted);
    // One send: the count sent (the rest of a short send is the caller's), 0
    // when not writable within 5000 ms, -1 when closed or the send failed.
    int32_t Write(const void* data, int32_t length);
    // Unread bytes are dropped; the next open sets the buffer up afresh.
    void Close();

    bool IsOpen() const { return socket_ != INVALID_SOCKET; }

private:
    SOCKET socket_ = INVALID_SOCKET;  // INVALID_SOCKET while closed
    UniqueHeapBlock buffer_;          // held exactly while the socket is open
    int32_t bufferSize_ = 0;          // the read size given at open
    int32_t readPosition_ = 0;        // next byte to hand out
    int32_t dataEnd_ = 0;             // bytes placed by the last receive; 0 when empty
};

}  // namespace xodvnt
