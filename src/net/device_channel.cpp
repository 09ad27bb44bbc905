// The client object's buffered TCP channel to one device: one receive fills
// the buffer chosen at open, and reads hand the bytes out until it is empty.
#include <cstdlib>
#include <cstring>

#include "api/xodvnet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr int32_t kReadLimitMs = 50;
constexpr int32_t kWriteLimitMs = 5000;

}  // namespace

// 1 when the channel is open with a receive buffer of `readSize` bytes from
// the run-time heap; 0 otherwise, with the channel as it was.
int32_t XoDvNet::OpenXoNetDevice(int32_t port, const char* address, int32_t readSize) {
    Trace(kNetCall, "XoDvNet:: OpenXoNetDevice IP[%s],ReadSize[%d]\n",
          TraceText(address), readSize);
    if (address == nullptr) {
        Trace(kNetError, "XoDvNet:: OpenXoNetDevice IP[NULL] Error\n");
        return 0;
    }
    if (readSize < 1) {
        Trace(kNetError, "XoDvNet:: OpenXoNetDevice ReadSize[%d] Error\n", readSize);
        return 0;
    }
    if (channel_.IsOpen()) return 0;

    if (OpenDevice(&channel_.socket, port, address) == 0) {
        Trace(kNetError, "XoDvNet:: OpenDevice Error IP[%s]\n", address);
        return 0;
    }
    channel_.buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(readSize)));
    if (channel_.buffer == nullptr) {
        Trace(kNetSevere, "XoDvNet:: CoTaskMemAlloc Error\n");
        CloseDevice(&channel_.socket);
        return 0;
    }
    channel_.bufferSize = readSize;
    channel_.readPosition = 0;
    channel_.dataEnd = 0;
    return 1;
}

// Bytes copied (never joined across receives); 0 when nothing came within
// 50 ms or none were wanted; -1 when closed, on a receive error, or when
// the device has ended the connection.
int32_t XoDvNet::ReadXoNetDevice(void* buffer, int32_t wanted) {
    Trace(kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[%d]--\n", wanted);
    if (wanted < 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDevice ReadSize[%d] Error\n", wanted);
        return -1;
    }
    if (buffer == nullptr && wanted > 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDevice Buffer[NULL] ReadSize[%d] Error\n", wanted);
        return -1;
    }
    if (!channel_.IsOpen()) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDeive Device is not opened\n");
        return -1;
    }
    if (channel_.dataEnd == 0) {
        channel_.readPosition = 0;
        const int32_t received =
            ReadDevice(channel_.socket, channel_.buffer, channel_.bufferSize, kReadLimitMs);
        if (received < 0) {
            Trace(kNetSevere, "XoDvNet:: ReadDevice Error Code[%d]\n", received);
            return -1;
        }
        Trace(kNetData, "XoDvNet:: ReadXoNetDevice ReadSize[%d]\n", received);
        channel_.dataEnd = received;
        if (received == 0) return 0;
    }
    const int32_t available = channel_.dataEnd - channel_.readPosition;
    if (available > wanted) {
        if (wanted > 0) std::memcpy(buffer, channel_.buffer + channel_.readPosition, wanted);
        channel_.readPosition += wanted;
        return wanted;
    }
    std::memcpy(buffer, channel_.buffer + channel_.readPosition, available);
    channel_.readPosition = 0;
    channel_.dataEnd = 0;
    return available;
}

// One send: the count sent (the rest of a short send is the caller's), 0
// when not writable within 5000 ms, -1 when closed or the send failed.
int32_t XoDvNet::WriteXoNetDevice(const void* data, int32_t length) {
    Trace(kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[%d]--\n", length);
    if (length < 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetDevice WriteSize[%d] Error\n", length);
        return -1;
    }
    if (data == nullptr && length > 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetDevice Data[NULL] WriteSize[%d] Error\n", length);
        return -1;
    }
    if (!channel_.IsOpen()) {
        Trace(kNetSevere, "XoDvNet:: WriteXoNetDevice Device is not opened\n");
        return -1;
    }
    const int32_t sent = SendDevice(channel_.socket, data, length, kWriteLimitMs);
    Trace(kNetData, "XoDvNet:: WriteXoNetDevice SendSize[%d]\n", sent);
    return sent;
}

// Unread bytes are dropped; the next open sets the buffer up afresh.
void XoDvNet::CloseXoNetDevice() {
    Trace(kNetCall, "XoDvNet:: CloseXoNetDevice\n");
    if (channel_.IsOpen()) CloseDevice(&channel_.socket);
    if (channel_.buffer != nullptr) {
        std::free(channel_.buffer);
        channel_.buffer = nullptr;
    }
}

}  // namespace xodvnt
