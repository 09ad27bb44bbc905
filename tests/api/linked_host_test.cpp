// A host that links XODVNT.dll through an import library (built once against
// XODVNT.dll.a and once against XODVNT.lib) instead of loading it at run
// time: the loader resolves every export by name when the program starts,
// and each call must reach its function with its arguments in order and the
// stack as the caller left it (a wrong __stdcall size would not).
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "dezazura.h"
#include "loopback_peer.h"
#include "recorder.h"
#include "trace_words.h"
#include "xodvnt.h"

using xotest::LoopbackPeer;
using xotest::Recorder;
using xotest::TraceLine;
using Traces = std::vector<TraceLine>;

namespace {

// The records and handles that cross the interface, as this host's compiler
// lays them out: the same in the 32-bit and the 64-bit build, but for the
// pointer-sized client handle.
TEST(InterfaceRecords, LayoutsMatchTheInterface) {
    struct Case {
        const char* what;
        size_t got;
        size_t expected;
    };
    const Case cases[] = {
        {"sizeof(UdpPeer)", sizeof(UdpPeer), 56},
        {"UdpPeer.type", offsetof(UdpPeer, type), 0},
        {"UdpPeer.ip", offsetof(UdpPeer, ip), 4},
        {"UdpPeer.node", offsetof(UdpPeer, node), 21},
        {"sizeof(OidMess)", sizeof(OidMess), 776},
        {"OidMess.value", offsetof(OidMess, value), 512},
        {"OidMess.valueLength", offsetof(OidMess, valueLength), 768},
        {"OidMess.valueType", offsetof(OidMess, valueType), 772},
        {"sizeof(SnmpContext)", sizeof(SnmpContext), 4},
        {"sizeof(ClientHandle)", sizeof(ClientHandle), sizeof(void*)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The recording debug-output library sits beside the linked DLL, so each
// call shows which function it reached and with which arguments.
class LinkedHost : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { ::WSACleanup(); }
    Recorder recorder;
};

// A whole pointer comes back from New, on both architectures: filled with a
// pattern first, every byte of the handle is written, and the handle works.
TEST_F(LinkedHost, NewWritesAWholeHandleThatLaterCallsAccept) {
    ClientHandle handle;
    std::memset(&handle, 0xA5, sizeof(handle));
    ASSERT_EQ(XoDvNet_New(&handle), 1);
    ClientHandle pattern;
    std::memset(&pattern, 0xA5, sizeof(pattern));
    EXPECT_NE(std::memcmp(&handle, &pattern, sizeof(handle)), 0);

    recorder.Clear();
    XoDvNet_CloseDevice(handle);
    EXPECT_EQ(recorder.Traces(), (Traces{{xotest::kNetCall, "XoDvNet:: CloseXoNetDevice\n"}}));
    EXPECT_EQ(XoDvNet_Delete(handle), 1);
    EXPECT_EQ(XoDvNet_Delete(nullptr), 1);
}

// A device conversation through the linked exports: four arguments in, the
// count out, and the bytes where they belong.
TEST_F(LinkedHost, DeviceConversationRunsThroughTheLinkedExports) {
    ClientHandle handle = nullptr;
    ASSERT_EQ(XoDvNet_New(&handle), 1);
    LoopbackPeer peer;
    recorder.Clear();
    ASSERT_EQ(XoDvNet_OpenDevice(handle, peer.port(), "127.0.0.1", 64), 1);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(recorder.Traces().front(),
              TraceLine(xotest::kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[64]\n"));

    ASSERT_EQ(XoDvNet_WriteDevice(handle, "ping", 4), 4);
    EXPECT_EQ(peer.Receive(4), "ping");
    peer.Send("pong!");
    char buffer[16] = {};
    int32_t got = 0;
    for (int i = 0; i < 40 && got == 0; ++i) got = XoDvNet_ReadDevice(handle, buffer, 3);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "pon");
    EXPECT_EQ(XoDvNet_ReadDevice(handle, buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "g!");

    peer.AnswerEndOfStream();
    XoDvNet_CloseDevice(handle);
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(XoDvNet_ReadDevice(handle, buffer, 1), -1);
    EXPECT_EQ(XoDvNet_Delete(handle), 1);
}

// Buffers and sizes travel in order through the address exports.
TEST_F(LinkedHost, AddressExportsFillTheCallersBuffer) {
    ClientHandle handle = nullptr;
    ASSERT_EQ(XoDvNet_New(&handle), 1);
    char expected[256] = {};
    ASSERT_EQ(::gethostname(expected, sizeof(expected)), 0);
    char buffer[256] = {};
    EXPECT_EQ(XoDvNet_GetLocalHost(handle, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, expected);
    char address[16] = {};
    EXPECT_EQ(XoDvNet_GetAddressByName(handle, "devnode-b", address, sizeof(address)), 1);
    EXPECT_STREQ(address, "127.0.0.12");
    EXPECT_EQ(XoDvNet_Delete(handle), 1);
}

}  // namespace
