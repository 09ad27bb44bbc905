#include "net/xonet.h"

#include "trace/trace_channel.h"

namespace xodvnt {
namespace {
WsaStartupFn g_wsaStartup = ::WSAStartup;
}

WsaStartupFn SetWsaStartupForTesting(WsaStartupFn startup) {
    WsaStartupFn old = g_wsaStartup;
    g_wsaStartup = startup != nullptr ? startup : ::WSAStartup;
    return old;
}

XoNet::XoNet() {
    WSADATA data{};
    const int error = g_wsaStartup(MAKEWORD(1, 1), &data);
    if (error != 0) {
        ::WSACleanup();
        Trace(kNetSevere, "XoNet:: WSAStartup Error[%d]\n", error);
    } else if (data.wVersion != MAKEWORD(1, 1)) {
        ::WSACleanup();
        Trace(kNetSevere, "XoNet:: WSAStartup Illgal\n");
    }
}

// Unconditional: after a failed start this is the second cleanup.
XoNet::~XoNet() { ::WSACleanup(); }

}  // namespace xodvnt
