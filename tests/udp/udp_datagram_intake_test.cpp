// The UDP notification server through the exports, as a host uses it, with
// real datagrams on loopback: devices are sockets on several 127.x
// addresses, so that each one is a distinct sender.
// This file: what a read takes in from the socket, status messages included.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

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
using xotest::kNetInfo;
using xotest::kNetSevere;
using xotest::PatternBytes;
using xotest::StatusDatagram;
using xotest::UdpDevice;

// ---- intake ----

TEST_F(UdpServer, ReadTakesInAndHandsOutTheSameDatagram) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    const std::string data = std::string("\x02\x00plain", 7);
    ASSERT_TRUE(device.Send(port, data));
    recorder.Clear();
    const Got got = Read(ByAddress("127.0.0.21"));
    EXPECT_EQ(got.result, 7);
    EXPECT_EQ(got.bytes, data);
    EXPECT_TRUE(got.bufferUntouched);
    EXPECT_EQ(got.port, device.port());
    EXPECT_EQ(TakeLines(),
              (Received("127.0.0.21", 7) + Lines{Saved(1), Delivered("127.0.0.21", 0)}));

    // Nothing more: the 50 ms wait passes, nothing is written.
    const Got none = Read(ByAddress("127.0.0.21"));
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.port, 0xBEEF);
    EXPECT_TRUE(none.bufferUntouched);
    EXPECT_EQ(TakeLines(), Lines{});
}

// An empty datagram is dropped at the receive; no line of the intake.
TEST_F(UdpServer, EmptyDatagramIsDropped) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, ""));
    ASSERT_TRUE(device.Send(port, "next"));
    recorder.Clear();
    const Got got = Read(ByAddress("127.0.0.21"));
    EXPECT_EQ(got.result, 0);
    EXPECT_TRUE(got.bufferUntouched);
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoNet:: ReadUDP Sock[{sock}] ReadSize[256]\n"}}));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "next");
}

// Over 256 bytes the receive fails and nothing is queued; the delivery still
// runs, and a datagram it hands out wins over the failure.
TEST_F(UdpServer, DatagramOverTheReceiveAreaFailsTheReceiveOnly) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    const Lines failed{{kNetData, "XoNet:: ReadUDP Sock[{sock}] ReadSize[256]\n"},
                       {kNetError, "XoNet:: ReadUDP_Server recvfrom Code[-1] LastError\n"},
                       {kNetError, "XoDvNet:: ReadUDP_Server Error Code[-1]\n"}};

    ASSERT_TRUE(device.Send(port, PatternBytes(300)));
    recorder.Clear();
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, -1);
    EXPECT_EQ(TakeLines(), failed);

    ASSERT_TRUE(device.Send(port, "queued"));
    TakeIn();
    ASSERT_TRUE(device.Send(port, PatternBytes(257)));
    recorder.Clear();
    const Got got = Read(ByAddress("127.0.0.21"));
    EXPECT_EQ(got.result, 6);
    EXPECT_EQ(got.bytes, "queued");
    EXPECT_EQ(TakeLines(), (failed + Lines{Delivered("127.0.0.21", 0)}));

    // Exactly 256 bytes fit.
    const std::string full = PatternBytes(256);
    ASSERT_TRUE(device.Send(port, full));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, full);
}

// A full queue takes nothing in, but still delivers; the next read receives.
TEST_F(UdpServer, FullQueueTakesNothingInButDelivers) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(device.Send(port, "d" + N(i)));
        TakeIn();
    }
    ASSERT_TRUE(device.Send(port, "waits"));
    recorder.Clear();
    const Got got = Read(ByAddress("127.0.0.21"));
    EXPECT_EQ(got.bytes, "d0");
    EXPECT_EQ(TakeLines(), (Lines{Delivered("127.0.0.21", 127)}));
    // A read for another peer now receives the waiting datagram.
    TakeIn();
    EXPECT_EQ(TakeLines(), (Received("127.0.0.21", 5) + Lines{Saved(128)}));
    for (int i = 1; i < 128; ++i) ASSERT_EQ(Read(ByAddress("127.0.0.21")).bytes, "d" + N(i));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "waits");
}

// With no peers every read consumes one datagram and drops it.
TEST_F(UdpServer, EmptyTableDropsWhatComes) {
    OpenServer();
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, "one"));
    ASSERT_TRUE(device.Send(port, "two"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, 0);
    Add(ByAddress("127.0.0.21"));
    recorder.Clear();
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "two");
}

// ---- status messages ----

// A status message from an unknown sender that names a node peer is queued,
// and the peer learns the sender's address from it.
TEST_F(UdpServer, StatusMessageTeachesThePeersAddress) {
    OpenServer();
    Add(ByNode("NODE-X"));  // not resolvable: added without an address
    UdpDevice device("127.0.0.23");
    const std::string status = StatusDatagram("STATE=\"RUN\";NODENAME=\"NODE-X\";MODEL=\"9\";");
    ASSERT_TRUE(device.Send(port, status));
    recorder.Clear();
    const Got got = Read(ByNode("NODE-X"));
    EXPECT_EQ(got.result, int32_t(status.size()));
    EXPECT_EQ(got.bytes, status);
    EXPECT_STREQ(got.peer.ip, "127.0.0.23");
    EXPECT_EQ(TakeLines(),
              (Received("127.0.0.23", int(status.size())) +
               Lines{{kNetInfo, "XoDvNet;; Save UDP Data nCnt[1] From Node Name[NODE-X]\n"},
                     Delivered("127.0.0.23", 0)}));

    // From now on its datagrams match by address, whatever their first byte.
    ASSERT_TRUE(device.Send(port, "plain"));
    const Got plain = Read(ByNode("NODE-X"));
    EXPECT_EQ(plain.bytes, "plain");
    EXPECT_EQ(TakeLines(),
              (Received("127.0.0.23", 5) + Lines{Saved(1), Delivered("127.0.0.23", 0)}));
    // The learned address is the peer's: a delete by node purges by it.
    ASSERT_TRUE(device.Send(port, "left"));
    TakeIn();
    recorder.Clear();
    Delete(ByNode("NODE-X"));
    EXPECT_EQ(
        TakeLines(),
        (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[2] Ip[] Node[NODE-X] RemainCnt[0]\n"},
               {kNetInfo, "XoDvNet;; Delete IP Remaind Data From[127.0.0.23] nCnt[0]\n"}}));
}

TEST_F(UdpServer, StatusMessagesThatAreDropped) {
    struct Case {
        const char* what;
        std::string datagram;
        Lines intake;  // after the receive lines
    };
    const Case cases[] = {
        {"no node-name field",
         StatusDatagram("STATE=\"RUN\";NODE=\"NODE-X\";"),
         {{kNetSevere, "XoDvNet;; Device Status Message[STATE=\"RUN\";NODE=\"NODE-X\";] Error\n"}}},
        {"a name no peer of type 2 holds", StatusDatagram("NODENAME=\"NODE-Y\";"), {}},
        {"the field last, ending in a quote alone", StatusDatagram("NODENAME=\"NODE-X\""), {}},
        {"a name that only a peer of type 3 holds", StatusDatagram("NODENAME=\"NODE-3\";"), {}},
        {"type byte other than 1", std::string("\x02\x00\x00\x00NODENAME=\"NODE-X\";", 21), {}},
        {"shorter than the text's offset",
         std::string("\x01\x00", 2),
         {{kNetSevere, "XoDvNet;; Device Status Message[] Error\n"}}},
    };
    OpenServer();
    Add(ByNode("NODE-X"));
    Add(Peer(3, "", "NODE-3"));
    UdpDevice device("127.0.0.23");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(device.Send(port, c.datagram));
        recorder.Clear();
        const Got got = Read(ByNode("NODE-X"));
        EXPECT_EQ(got.result, 0);
        EXPECT_STREQ(got.peer.ip, "");
        EXPECT_EQ(TakeLines(), (Received("127.0.0.23", int(c.datagram.size())) + c.intake));
    }
}

// Names longer than 32 bytes are cut: they match the peer holding the first
// 32 bytes, not the one holding the whole name.
TEST_F(UdpServer, NodeNameIsCutAtThirtyTwoBytes) {
    const std::string whole = "NODE-" + std::string(30, 'L');  // 35 bytes
    const std::string cut = whole.substr(0, 32);
    OpenServer();
    Add(Peer(2, "", whole.substr(0, 34)));
    Add(ByNode(cut));
    UdpDevice device("127.0.0.24");
    ASSERT_TRUE(device.Send(port, StatusDatagram("NODENAME=\"" + whole.substr(0, 34) + "\";")));
    recorder.Clear();
    const Got got = Read(ByNode(cut));
    EXPECT_GT(got.result, 0);
    EXPECT_STREQ(got.peer.ip, "127.0.0.24");
    EXPECT_EQ(TakeLines(),
              (Received("127.0.0.24", 4 + 10 + 34 + 2 + 1) +
               Lines{{kNetInfo, "XoDvNet;; Save UDP Data nCnt[1] From Node Name[" + cut + "]\n"},
                     Delivered("127.0.0.24", 0)}));
    // The whole-name peer learned nothing.
    const Got other = Read(Peer(2, "", whole.substr(0, 34)));
    EXPECT_STREQ(other.peer.ip, "");
}

// A name that moves to another address: the peer follows it, and datagrams
// queued from the old address stay reachable only by that address.
TEST_F(UdpServer, LearnedAddressFollowsTheLatestSender) {
    OpenServer();
    Add(ByNode("MOVER"));
    UdpDevice first("127.0.0.25"), second("127.0.0.26");
    ASSERT_TRUE(first.Send(port, StatusDatagram("NODENAME=\"MOVER\";")));
    TakeIn();
    ASSERT_TRUE(first.Send(port, "old"));
    TakeIn();
    ASSERT_TRUE(second.Send(port, StatusDatagram("NODENAME=\"MOVER\";")));
    TakeIn();
    recorder.Clear();
    const Got got = Read(ByNode("MOVER"));
    EXPECT_STREQ(got.peer.ip, "127.0.0.26");
    EXPECT_EQ(got.port, second.port());
    EXPECT_EQ(Read(ByNode("MOVER")).result, 0);
    EXPECT_EQ(Read(ByAddress("127.0.0.25")).result,
              int32_t(StatusDatagram("NODENAME=\"MOVER\";").size()));
    EXPECT_EQ(Read(ByAddress("127.0.0.25")).bytes, "old");
}

// A registered address takes every datagram in, status message or not; no
// node name is looked for.
TEST_F(UdpServer, RegisteredAddressSkipsTheStatusReader) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    Add(ByNode("NODE-X"));
    UdpDevice device("127.0.0.21");
    const std::string status = StatusDatagram("STATE=\"RUN\";");  // no node-name field
    const std::string naming = StatusDatagram("NODENAME=\"NODE-X\";");
    ASSERT_TRUE(device.Send(port, status));
    ASSERT_TRUE(device.Send(port, naming));
    recorder.Clear();
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, status);
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, naming);
    EXPECT_EQ(
        TakeLines(),
        (Received("127.0.0.21", int(status.size())) + Lines{Saved(1), Delivered("127.0.0.21", 0)} +
         Received("127.0.0.21", int(naming.size())) + Lines{Saved(1), Delivered("127.0.0.21", 0)}));
    // The node peer learned nothing from it.
    EXPECT_STREQ(Read(ByNode("NODE-X")).peer.ip, "");
}

// Names of any length up to 32 bytes match whole.
TEST_F(UdpServer, NodeNamesUpToThirtyTwoBytesMatch) {
    OpenServer();
    UdpDevice device("127.0.0.28");
    for (size_t length : {size_t(1), size_t(2), size_t(31), size_t(32)}) {
        SCOPED_TRACE("length " + N(int(length)));
        const std::string name(length, char('a' + length % 26));
        Add(ByNode(name));
        ASSERT_TRUE(device.Send(port, StatusDatagram("NODENAME=\"" + name + "\";")));
        const Got got = Read(ByNode(name));
        EXPECT_GT(got.result, 0);
        EXPECT_STREQ(got.peer.ip, "127.0.0.28");
        Delete(ByNode(name));
    }
}
