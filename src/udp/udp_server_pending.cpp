// The UDP notification server is not part of this build yet: its operations
// refuse with a trace line and their failure results.
#include "trace/trace_channel.h"
#include "udp/udp_server.h"

namespace xodvnt {

void XoDviNetUdpInit() {}
void XoDviNetUdpTerm() {}

int32_t OpenXoNetUdpServer(uint16_t*) {
    Trace(kNetError, " OpenXoNetUdpServer not available in this build\n");
    return 0;
}

void CloseXoNetUdpServer() {
    Trace(kNetError, " CloseXoNetUdpServer not available in this build\n");
}

void AddIpAddressXoNetUdpServer(const UdpPeer*) {
    Trace(kNetError, " AddIpAddressXoNetUdpServer not available in this build\n");
}

void DeleteIpAddressXoNetUdpServer(const UdpPeer*) {
    Trace(kNetError, " DeleteIpAddressXoNetUdpServer not available in this build\n");
}

int32_t ReadXoNetUdpServer(void*, int32_t, UdpPeer*, uint16_t*) {
    Trace(kNetError, "XoDvNet;; ReadXoNetUdpServer not available in this build\n");
    return -1;
}

int32_t WriteXoNetUdpServer(const void*, int32_t, const char*, uint16_t) {
    Trace(kNetError, "XoDvNet;; WriteXoNetUdpServer not available in this build\n");
    return -1;
}

}  // namespace xodvnt
