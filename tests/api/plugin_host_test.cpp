// A host whose UDP server runs loads, uses and frees a plug-in DLL that
// links XODVNT.dll through an import library (one plug-in per library) and
// has no DllMain of its own: XODVNT's process attach and detach must not run
// again, so the server keeps its socket, its peers and its queue.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "host_library.h"
#include "recorder.h"
#include "trace_words.h"
#include "udp_device.h"
#include "unique_resource.h"

using xotest::Client;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::UdpDevice;

namespace {

UdpPeer ByAddress(const char* ip) {
    UdpPeer peer{};
    peer.type = XODVNT_PEER_BY_ADDRESS;
    std::strcpy(peer.ip, ip);
    return peer;
}

class PluginHost : public ::testing::TestWithParam<const char*> {
protected:
    // One datagram from the device, read back through the server.
    std::string Deliver(const std::string& text) {
        if (!device.Send(port, text)) return "(send failed)";
        UdpPeer peer = ByAddress("127.0.0.23");
        char buffer[256];
        uint16_t from = 0;
        int32_t got = 0;
        for (int i = 0; i < 100 && got == 0; ++i) {
            got = library->ReadUdpServer(client, buffer, sizeof(buffer), &peer, &from);
        }
        return got > 0 ? std::string(buffer, size_t(got)) : "(read " + std::to_string(got) + ")";
    }

    Recorder recorder;  // before the library, so that the doubles find it
    HostLibrary library{"plugin-host"};
    Client client{library};
    UdpDevice device{"127.0.0.23"};
    uint16_t port = 0;
};

TEST_P(PluginHost, LoadingAPluginLeavesTheRunningServerAlone) {
    ASSERT_EQ(library->OpenUdpServer(client, &port), 1);
    const UdpPeer peer = ByAddress("127.0.0.23");
    library->AddIpAddressUdpServer(client, &peer);
    ASSERT_EQ(Deliver("before"), "before");

    const std::string path = xotest::HostFolder("plugin-host") + GetParam();
    recorder.Clear();
    {
        const xodvnt::UniqueModule plugin(
            ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_TRUE(plugin) << path << ": error " << ::GetLastError();
        using LocalHostFn = int32_t (*)(char*, int32_t);
        const auto localHost = reinterpret_cast<LocalHostFn>(
            reinterpret_cast<void*>(::GetProcAddress(plugin.get(), "PluginLocalHost")));
        ASSERT_NE(localHost, nullptr);
        char name[256] = {};
        EXPECT_EQ(localHost(name, sizeof(name)), 1);  // its import reaches the loaded library
        // Neither an attach nor the plug-in's load wrote a line of its own.
        EXPECT_EQ(recorder.TakeTraces(),
                  (std::vector<xotest::TraceLine>{{xotest::kNetCall, "XoDvNet:: GetLocalHost[" + std::string(name) + "]\n"}}));
        EXPECT_EQ(Deliver("loaded"), "loaded");
    }
    // Freeing it runs no detach of ours either.
    EXPECT_EQ(Deliver("freed"), "freed");
    library->DeleteIpAddressUdpServer(client, &peer);
    library->CloseUdpServer(client);
}

INSTANTIATE_TEST_SUITE_P(ImportLibrary, PluginHost,
                         ::testing::Values("XoPlugin_dll_a.dll", "XoPlugin_lib.dll"),
                         [](const auto& info) {
                             return std::string(info.param).find("_lib") != std::string::npos
                                        ? std::string("Lib")
                                        : std::string("DllA");
                         });

}  // namespace
