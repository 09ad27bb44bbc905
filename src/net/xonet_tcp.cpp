// The socket layer's TCP stream operations: connect, and one time-limited
// receive or send per call. The close is in graceful_close.cpp.
#include "net/readiness_wait.h"
#include "net/socket_field.h"
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr TransferTexts kReadDeviceTexts{
    Readiness::kReadable,
    [] { Trace(kNetError, "XoNet:: ReadDevice Sock INVALID\n"); },
    [](int lastError) { Trace(kNetError, "XoNet:: ReadDevice select Error[%d]\n", lastError); },
    true,
    [](int socket, int32_t size) {
        Trace(kNetData, "XoNet:: ReadDevice Sock[%d] ReadSize[%d]\n", socket, size);
    }};

constexpr TransferTexts kSendDeviceTexts{
    Readiness::kWritable,
    [] { Trace(kNetError, "XoNet:: SendDevice Sock INVALID\n"); },
    [](int lastError) { Trace(kNetError, "XoNet:: SendDevice select Error[%d]\n", lastError); },
    false,
    [](int socket, int32_t size) {
        Trace(kNetData, "XoNet:: SendDevice Sock[%d] WriteSize[%d]\n", socket, size);
    }};

constexpr DWORD kCancelSliceMs = 10;

// Sends `data` as one overlapped send, bounded by what is left of the limit
// counted from `start`: a device that stops reading cannot hold the call.
// When the socket takes the data at once this is the send alone; otherwise
// the call waits on the socket, whose handle signals the send's end, and at
// the limit cancels it. Returns the bytes that went out (all of them, or
// those sent before the cancel), or -1 with the last error set.
int32_t SendWithin(SOCKET socket, const char* data, int32_t length, ULONGLONG start,
                   int32_t timeoutMs) {
    WSABUF buffer{static_cast<ULONG>(length), const_cast<char*>(data)};
    WSAOVERLAPPED overlapped{};  // no event: the socket's handle signals
    DWORD sent = 0;
    if (::WSASend(socket, &buffer, 1, &sent, 0, &overlapped, nullptr) == 0) {
        ::WSASetLastError(0);
        return static_cast<int32_t>(sent);
    }
    if (::WSAGetLastError() != WSA_IO_PENDING) return -1;

    const HANDLE handle = reinterpret_cast<HANDLE>(socket);
    for (;;) {
        const DWORD waited = ::WaitForSingleObject(handle, DWORD(RemainingMs(start, timeoutMs)));
        if (HasOverlappedIoCompleted(&overlapped)) break;
        // A signal left over from an earlier transfer wakes the wait early:
        // only the limit, or a wait that cannot work, ends the send.
        if (waited == WAIT_FAILED || RemainingMs(start, timeoutMs) == 0) {
            ::CancelIoEx(handle, &overlapped);
            break;
        }
    }
    // The caller's bytes must not be touched after the return: the send
    // ends here, cancelled or not.
    while (!HasOverlappedIoCompleted(&overlapped)) ::WaitForSingleObject(handle, kCancelSliceMs);
    DWORD flags = 0;
    if (::WSAGetOverlappedResult(socket, &overlapped, &sent, FALSE, &flags) ||
        ::WSAGetLastError() == WSA_OPERATION_ABORTED || overlapped.InternalHigh > 0) {
        // Bytes that went out are reported; an error after them shows on
        // the next call.
        ::WSASetLastError(0);
        return static_cast<int32_t>(overlapped.InternalHigh);
    }
    return -1;
}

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

// The limit holds from the start of the call to the end of the send.
int32_t XoNet::SendDevice(SOCKET socket, const void* data, int32_t length, int32_t timeoutMs) {
    const ULONGLONG start = ::GetTickCount64();
    int32_t result = 0;
    if (!PrepareTransfer(socket, length, timeoutMs, kSendDeviceTexts, &result)) return result;
    result = SendWithin(socket, static_cast<const char*>(data), length, start, timeoutMs);
    if (result < 0) {
        Trace(kNetError, "XoNet:: SendDevice send ErrorCode[%d], LastError[%d]\n", result,
              ::WSAGetLastError());
        return result;
    }
    TraceDump(data, result, "Send size = %d\n", result);
    return result;
}

}  // namespace xodvnt
