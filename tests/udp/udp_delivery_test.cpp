// The UDP notification server through the exports, as a host uses it, with
// real datagrams on loopback: devices are sockets on several 127.x
// addresses, so that each one is a distinct sender.
// This file: what a read hands out, the arguments it refuses, and the write.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "recorder.h"
#include "trace_words.h"
#include "udp_device.h"
#include "udp_server_fixture.h"
#include "udp_test_support.h"

using namespace udptest;
using xotest::kNetData;
using xotest::kNetError;
using xotest::PatternBytes;
using xotest::UdpDevice;

// ---- delivery ----

// Datagrams wait per peer, oldest first, whoever the read asks for.
TEST_F(UdpServer, EachPeerGetsItsOwnDatagramsOldestFirst) {
    OpenServer();
    UdpDevice a("127.0.0.21"), b("127.0.0.22"), c("127.0.0.23");
    Add(ByAddress("127.0.0.21"));
    Add(ByAddress("127.0.0.22"));
    ASSERT_TRUE(a.Send(port, "a1"));
    ASSERT_TRUE(b.Send(port, "b1"));
    ASSERT_TRUE(c.Send(port, "c1"));  // not registered: dropped
    ASSERT_TRUE(a.Send(port, "a2"));
    recorder.Clear();
    EXPECT_EQ(Read(ByAddress("127.0.0.22")).result, 0);  // takes a1 in
    EXPECT_EQ(Read(ByAddress("127.0.0.22")).bytes, "b1");
    EXPECT_EQ(Read(ByAddress("127.0.0.22")).result, 0);  // c1 dropped
    EXPECT_EQ(TakeLines(),
              (Received("127.0.0.21", 2) + Lines{Saved(1)} + Received("127.0.0.22", 2) +
               Lines{Saved(2), Delivered("127.0.0.22", 1)} + Received("127.0.0.23", 2)));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "a1");  // a2 comes in, a1 is older
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "a2");
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, 0);
}

// A buffer smaller than the datagram gets its first bytes; the rest is lost.
TEST_F(UdpServer, SmallerBufferLosesTheTail) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    const std::string data = PatternBytes(200);
    struct Case {
        int32_t size;
        int32_t result;
    };
    for (const Case c : {Case{64, 64}, Case{0, 0}, Case{200, 200}, Case{256, 200}}) {
        SCOPED_TRACE("size " + N(c.size));
        ASSERT_TRUE(device.Send(port, data));
        const Got got = Read(ByAddress("127.0.0.21"), c.size);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.bytes, data.substr(0, size_t(c.result)));
        EXPECT_TRUE(got.bufferUntouched);
        EXPECT_EQ(got.port, device.port());  // also for size 0, which hands it out
        EXPECT_EQ(Read(ByAddress("127.0.0.21"), c.size).result, 0);  // nothing left
    }
}

// Calls that cannot be served are refused before they take anything in.
TEST_F(UdpServer, RejectedReadsTouchNothing) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, "waiting"));
    recorder.Clear();
    UdpPeer peer = ByAddress("127.0.0.21");
    uint16_t from = 0xBEEF;
    char buffer[16];
    struct Case {
        const char* what;
        void* buffer;
        int32_t size;
        UdpPeer* peer;
        uint16_t* port;
        std::string line;
    };
    const Case cases[] = {
        {"negative size", buffer, -1, &peer, &from,
         "XoDvNet:: ReadXoNetUdpServer ReadSize[-1] Error\n"},
        {"null buffer", nullptr, 5, &peer, &from,
         "XoDvNet:: ReadXoNetUdpServer Buffer[NULL] ReadSize[5] Error\n"},
        {"null peer", buffer, 16, nullptr, &from,
         "XoDvNet:: ReadXoNetUdpServer Peer[NULL] Error\n"},
        {"null port", buffer, 16, &peer, nullptr,
         "XoDvNet:: ReadXoNetUdpServer Port[NULL] Error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(buffer, 0x5A, sizeof(buffer));
        EXPECT_EQ(library->ReadUdpServer(client, c.buffer, c.size, c.peer, c.port), -1);
        EXPECT_EQ(TakeLines(), (Lines{{kNetError, c.line}}));
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\x5A'));
        EXPECT_EQ(from, 0xBEEF);
    }
    // A null buffer of size 0 is fine: the datagram is handed out as nothing.
    EXPECT_EQ(library->ReadUdpServer(client, nullptr, 0, &peer, &from), 0);
    EXPECT_EQ(from, device.port());
    library->AddIpAddressUdpServer(client, nullptr);
    library->DeleteIpAddressUdpServer(client, nullptr);
    const Lines lines = TakeLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{{kNetError, "XoDvNet:: AddIpAddressXoNetUdpServer Peer[NULL] Error\n"},
                     {kNetError, "XoDvNet:: DeleteIpAddressXoNetUdpServer Peer[NULL] Error\n"}}));
}

// ---- sending ----

TEST_F(UdpServer, WriteSendsFromTheServerSocketToAnyAddress) {
    OpenServer();
    UdpDevice device("127.0.0.27");  // not a peer
    const std::string data = std::string("\x05\x00reply", 7);
    EXPECT_EQ(library->WriteUdpServer(client, data.data(), int32_t(data.size()), "127.0.0.27",
                                      device.port()),
              7);
    std::string got;
    ASSERT_TRUE(device.Receive(got));
    EXPECT_EQ(got, data);
    const auto dumps = recorder.Dumps();
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoNet:: SendUDP Sock[{sock}] WriteSize[7]\n"}}));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_STREQ(dumps[0].text, "UDP Send size = 7\n");
    EXPECT_EQ(xotest::DumpBytes(dumps[0]), data);

    // A write of nothing is one empty datagram.
    EXPECT_EQ(library->WriteUdpServer(client, "", 0, "127.0.0.27", device.port()), 0);
    ASSERT_TRUE(device.Receive(got));
    EXPECT_EQ(got, "");
}

TEST_F(UdpServer, WriteRefusals) {
    char data[4] = {'a', 'b', 'c', 'd'};
    struct Case {
        const char* what;
        const void* data;
        int32_t size;
        const char* address;
        Lines lines;
    };
    const Case cases[] = {
        {"not running",
         data,
         4,
         "127.0.0.27",
         {{kNetError, "XoDvNet:: WriteXoNetUdpServer is not runned\n"}}},
        {"negative size",
         data,
         -2,
         "127.0.0.27",
         {{kNetError, "XoDvNet:: WriteXoNetUdpServer WriteSize[-2] Error\n"}}},
        {"null data",
         nullptr,
         4,
         "127.0.0.27",
         {{kNetError, "XoDvNet:: WriteXoNetUdpServer Data[NULL] WriteSize[4] Error\n"}}},
        {"null address",
         data,
         4,
         nullptr,
         {{kNetError, "XoDvNet:: WriteXoNetUdpServer IP[NULL] Error\n"}}},
    };
    UdpDevice device("127.0.0.27");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(library->WriteUdpServer(client, c.data, c.size, c.address, device.port()), -1);
        EXPECT_EQ(TakeLines(), c.lines);
    }
    std::string got;
    EXPECT_FALSE(device.Receive(got, 100));
}

// A text that is no address goes to 255.255.255.255, which the test
// network has no route to.
TEST_F(UdpServer, WriteToATextThatIsNoAddress) {
    OpenServer();
    EXPECT_EQ(library->WriteUdpServer(client, "x", 1, "not.an.ip", 9), -1);
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoNet:: SendUDP Sock[{sock}] WriteSize[1]\n"},
                                  {kNetError, "XoNet:: SendUDP_Server sendto Error[10051]\n"}}));
}
