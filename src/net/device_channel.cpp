// The client object's buffered TCP channel to one device: one receive fills
// the buffer chosen at open, and reads hand the bytes out until it is empty.
#include <cstdlib>
#include <cstring>

#include "net/device_channel.h"
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr int32_t kReadLimitMs = 50;
constexpr int32_t kWriteLimitMs = 5000;

uint8_t* Bytes(const UniqueHeapBlock& block) { return static_cast<uint8_t*>(block.get()); }

}  // namespace

DeviceChannel::~DeviceChannel() {
    if (IsOpen()) Close();
}

int32_t DeviceChannel::Open(int32_t port, const char* address, int32_t readSize) {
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
    if (IsOpen()) return 0;

    if (XoNet::OpenDevice(&socket_, port, address) == 0) {
        Trace(kNetError, "XoDvNet:: OpenDevice Error IP[%s]\n", address);
        return 0;
    }
    buffer_.reset(std::malloc(static_cast<size_t>(readSize)));
    if (!buffer_) {
        Trace(kNetSevere, "XoDvNet:: CoTaskMemAlloc Error\n");
        XoNet::CloseDevice(&socket_);
        return 0;
    }
    bufferSize_ = readSize;
    readPosition_ = 0;
    dataEnd_ = 0;
    return 1;
}

int32_t DeviceChannel::Read(void* buffer, int32_t wanted) {
    Trace(kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[%d]--\n", wanted);
    if (wanted < 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDevice ReadSize[%d] Error\n", wanted);
        return -1;
    }
    if (buffer == nullptr && wanted > 0) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDevice Buffer[NULL] ReadSize[%d] Error\n", wanted);
        return -1;
    }
    if (!IsOpen()) {
        Trace(kNetError, "XoDvNet:: ReadXoNetDeive Device is not opened\n");
        return -1;
    }
    if (dataEnd_ == 0) {
        readPosition_ = 0;
        // A caller that takes a whole buffer's worth gets every byte of the
        // receive anyway: it lands in the caller's buffer, without the copy.
        const bool direct = wanted >= bufferSize_;
        uint8_t* const into = direct ? static_cast<uint8_t*>(buffer) : Bytes(buffer_);
        const int32_t received = XoNet::ReadDevice(socket_, into, bufferSize_, kReadLimitMs);
        if (received < 0) {
            Trace(kNetSevere, "XoDvNet:: ReadDevice Error Code[%d]\n", received);
            return -1;
        }
        Trace(kNetData, "XoDvNet:: ReadXoNetDevice ReadSize[%d]\n", received);
        if (direct) return received;  // the buffer stays empty
        dataEnd_ = received;
        if (received == 0) return 0;
    }
    const int32_t available = dataEnd_ - readPosition_;
    if (available > wanted) {
        if (wanted > 0) std::memcpy(buffer, Bytes(buffer_) + readPosition_, wanted);
        readPosition_ += wanted;
        return wanted;
    }
    std::memcpy(buffer, Bytes(buffer_) + readPosition_, available);
    readPosition_ = 0;
    dataEnd_ = 0;
    return available;
}

int32_t DeviceChannel::Write(const void* data, int32_t length) {
    Trace(kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[%d]--\n", length);
    if (length < 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetDevice WriteSize[%d] Error\n", length);
        return -1;
    }
    if (data == nullptr && length > 0) {
        Trace(kNetError, "XoDvNet:: WriteXoNetDevice Data[NULL] WriteSize[%d] Error\n", length);
        return -1;
    }
    if (!IsOpen()) {
        Trace(kNetSevere, "XoDvNet:: WriteXoNetDevice Device is not opened\n");
        return -1;
    }
    const int32_t sent = XoNet::SendDevice(socket_, data, length, kWriteLimitMs);
    Trace(kNetData, "XoDvNet:: WriteXoNetDevice SendSize[%d]\n", sent);
    return sent;
}

void DeviceChannel::Close() {
    Trace(kNetCall, "XoDvNet:: CloseXoNetDevice\n");
    if (IsOpen()) XoNet::CloseDevice(&socket_);
    buffer_.reset();
}

}  // namespace xodvnt
