// The socket layer's UDP operations: bind any local address, close, and one
// time-limited datagram receive or send per call.
#include "net/readiness_wait.h"
#include "net/socket_field.h"
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr TransferTexts kReadUdpTexts{
    Readiness::kReadable,
    [] { Trace(kNetError, "XoNet:: ReadUDP_Server Sock INVALID\n"); },
    [](int lastError) { Trace(kNetError, "XoNet:: ReadUDP_Server select Error[%d]\n", lastError); },
    true,
    [](int socket, int32_t size) {
        Trace(kNetData, "XoNet:: ReadUDP Sock[%d] ReadSize[%d]\n", socket, size);
    }};

constexpr TransferTexts kSendUdpTexts{
    Readiness::kWritable,
    [] { Trace(kNetError, "XoNet:: SendUDP_Server Sock INVALID\n"); },
    [](int lastError) { Trace(kNetError, "XoNet:: SendUDP_Server select Error[%d]\n", lastError); },
    false,
    [](int socket, int32_t size) {
        Trace(kNetData, "XoNet:: SendUDP Sock[%d] WriteSize[%d]\n", socket, size);
    }};

}  // namespace

// A requested port of 0 lets the system choose; the bound port comes back
// in *port either way. On failure *port is left as it was.
int32_t XoNet::OpenUDP_Server(SOCKET* field, uint16_t* port) {
    Trace(kNetCall, "XoNet:: OpenUDP_Server Port[%d]\n", *port);
    *field = INVALID_SOCKET;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(*port);
    local.sin_addr.s_addr = INADDR_ANY;

    *field = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (*field == INVALID_SOCKET) {
        Trace(kNetSevere, "XoNet:: OpenUDP_Server socket Error[%d]\n", ::WSAGetLastError());
        return 0;
    }
    if (::bind(*field, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR) {
        Trace(kNetError, "XoNet:: OpenUDP_Server bind Error[%d]\n", ::WSAGetLastError());
        CloseSocketField(field);
        return 0;
    }
    sockaddr_in bound{};
    int length = sizeof(bound);
    if (::getsockname(*field, reinterpret_cast<sockaddr*>(&bound), &length) == SOCKET_ERROR) {
        Trace(kNetError, "XoNet:: OpenUDP_Server getsockname Error[%d]\n", ::WSAGetLastError());
        CloseSocketField(field);
        return 0;
    }
    *port = ::ntohs(bound.sin_port);
    return 1;
}

void XoNet::CloseUDP_Server(SOCKET* field) { CloseSocketField(field); }

// An empty datagram gives 0, as does a limit that passes with nothing to
// read; a datagram longer than `size` gives -1 and is consumed.
int32_t XoNet::ReadUDP_Server(SOCKET socket, void* buffer, int32_t size, sockaddr_in* from,
                              int32_t timeoutMs) {
    int32_t result = 0;
    if (!PrepareTransfer(socket, size, timeoutMs, kReadUdpTexts, &result)) return result;
    int fromLength = sizeof(*from);
    result = ::recvfrom(socket, static_cast<char*>(buffer), size, 0,
                        reinterpret_cast<sockaddr*>(from), &fromLength);
    if (result < 0) {
        Trace(kNetError, "XoNet:: ReadUDP_Server recvfrom Code[%d] LastError\n", result);
        return result;
    }
    TraceDump(buffer, result, "UDP Receive size = %d\n", result);
    return result;
}

int32_t XoNet::SendUDP_Server(SOCKET socket, const void* data, int32_t length,
                              const sockaddr_in* to, int32_t timeoutMs) {
    int32_t result = 0;
    if (!PrepareTransfer(socket, length, timeoutMs, kSendUdpTexts, &result)) return result;
    result = ::sendto(socket, static_cast<const char*>(data), length, 0,
                      reinterpret_cast<const sockaddr*>(to), sizeof(*to));
    if (result < 0) {
        Trace(kNetError, "XoNet:: SendUDP_Server sendto Error[%d]\n", ::WSAGetLastError());
        return result;
    }
    TraceDump(data, result, "UDP Send size = %d\n", result);
    return result;
}

}  // namespace xodvnt
