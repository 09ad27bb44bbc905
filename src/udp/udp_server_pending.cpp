// The UDP notification server is not part of this build yet: its operations
// refuse with a trace line and their failure results.
#include "api/xodvnet.h"
#include "trace/trace_channel.h"
#include "udp/udp_server.h"

namespace xodvnt {

void XoDviNetUdpInit() {}
void XoDviNetUdpTerm() {}

int32_t XoDvNet::OpenXoNetUdpServer(uint16_t*) {
    Trace(kNetError, "XoDvNet:: OpenXoNetUdpServer not available in this build\n");
    return 0;
}

void XoDvNet::CloseXoNetUdpServer() {
    Trace(kNetError, "XoDvNet:: CloseXoNetUdpServer not available in this build\n");
}

void XoDvNet::AddIpAddressXoNetUdpServer(const UdpPeer*) {
    Trace(kNetError, "XoDvNet:: AddIpAddressXoNetUdpServer not available in this build\n");
}

void XoDvNet::DeleteIpAddressXoNetUdpServer(const UdpPeer*) {
    Trace(kNetError, "XoDvNet:: DeleteIpAddressXoNetUdpServer not available in this build\n");
}

int32_t XoDvNet::ReadXoNetUdpServer(void*, int32_t, UdpPeer*, uint16_t*) {
    Trace(kNetError, "XoDvNet;; ReadXoNetUdpServer not available in this build\n");
    return -1;
}

int32_t XoDvNet::WriteXoNetUdpServer(const void*, int32_t, const char*, uint16_t) {
    Trace(kNetError, "XoDvNet;; WriteXoNetUdpServer not available in this build\n");
    return -1;
}

}  // namespace xodvnt
