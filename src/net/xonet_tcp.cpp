// The socket layer's TCP stream operations: connect, and one time-limited
// receive or send per call. The close is in graceful_close.cpp.
#include "net/readiness_wait.h"
#include "net/socket_field.h"
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr TransferTexts kReadDeviceTexts{
    Readiness::kReadable, "XoNet:: ReadDevice Sock INVALID\n",
    "XoNet:: ReadDevice select Error[%d]\n", true, "XoNet:: ReadDevice Sock[%d] ReadSize[%d]\n"};

constexpr TransferTexts kSendDeviceTexts{
    Readiness::kWritable, "XoNet:: SendDevice Sock INVALID\n",
    "XoNet:: SendDevice select Error[%d]\n", false, "XoNet:: SendDevice Sock[%d] WriteSize[%d]\n"};

}  // namespace

// A plain blocking connect: it lasts as long as the system's attempt. Text
// that is not a dotted address becomes the all-ones address and is tried.
int32_t XoNet::OpenDevice(SOCKET* field, int32_t port, const char* address) {
    Trace(kNetCall, "XoNet:: OpenDevice IP[%s]\n", address);
    *field = INVALID_SOCKET;

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = ::htons(static_cast<u_short>(port & 0xFFFF));
    target.sin_addr.s_addr = ::inet_addr(address);

    *field = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (*field == INVALID_SOCKET) {
        Trace(kNetSevere, "XoNet:: OpenDevice socket Error[%d]\n", ::WSAGetLastError());
        return 0;
    }
    if (::connect(*field, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) ==
        SOCKET_ERROR) {
        Trace(kNetError, "XoNet:: OpenDevice connect Error[%d]\n", ::WSAGetLastError());
        CloseSocketField(field);
        return 0;
    }
    return 1;
}

// A receive of 0 bytes is the device's end of stream, reported as -1.
int32_t XoNet::ReadDevice(SOCKET socket, void* buffer, int32_t size, int32_t timeoutMs) {
    int32_t result = 0;
    if (!PrepareTransfer(socket, size, timeoutMs, kReadDeviceTexts, &result)) return result;
    result = ::recv(socket, static_cast<char*>(buffer), size, 0);
    const int lastError = ::WSAGetLastError();
    if (result == 0) {
        Trace(kNetError, "XoNet:: ReadDevice revc 0 return(close)\n");
        result = -1;
    }
    if (result < 0) {
        Trace(kNetError, "XoNet:: ReadDevice recv ErrorCode[%d], LastError[%d]\n", result,
              lastError);
        return result;
    }
    TraceDump(buffer, result, "Read size = %d\n", result);
    return result;
}

int32_t XoNet::SendDevice(SOCKET socket, const void* data, int32_t length, int32_t timeoutMs) {
    int32_t result = 0;
    if (!PrepareTransfer(socket, length, timeoutMs, kSendDeviceTexts, &result)) return result;
    result = ::send(socket, static_cast<const char*>(data), length, 0);
    if (result < 0) {
        Trace(kNetError, "XoNet:: SendDevice send ErrorCode[%d], LastError[%d]\n", result,
              ::WSAGetLastError());
        return result;
    }
    TraceDump(data, result, "Send size = %d\n", result);
    return result;
}

}  // namespace xodvnt
