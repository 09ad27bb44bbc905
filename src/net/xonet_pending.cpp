// The socket operations are not part of this build yet: each fails at once.
#include "net/xonet.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t XoNet::OpenDevice(SOCKET* field, int32_t, const char*) {
    *field = INVALID_SOCKET;
    Trace(kNetError, "XoNet:: OpenDevice not available in this build\n");
    return 0;
}
void XoNet::CloseDevice(SOCKET* field) { *field = INVALID_SOCKET; }
int32_t XoNet::ReadDevice(SOCKET, void*, int32_t, int32_t) { return -1; }
int32_t XoNet::SendDevice(SOCKET, const void*, int32_t, int32_t) { return -1; }
int32_t XoNet::OpenUDP_Server(SOCKET* field, uint16_t*) {
    *field = INVALID_SOCKET;
    Trace(kNetError, "XoNet:: OpenUDP_Server not available in this build\n");
    return 0;
}
void XoNet::CloseUDP_Server(SOCKET* field) { *field = INVALID_SOCKET; }
int32_t XoNet::ReadUDP_Server(SOCKET, void*, int32_t, sockaddr_in*, int32_t) { return -1; }
int32_t XoNet::SendUDP_Server(SOCKET, const void*, int32_t, const sockaddr_in*, int32_t) {
    return -1;
}

}  // namespace xodvnt
