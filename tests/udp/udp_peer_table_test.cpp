// The UDP notification server through the exports, as a host uses it, with
// real datagrams on loopback: devices are sockets on several 127.x
// addresses, so that each one is a distinct sender.
// This file: adding and deleting peers, and the texts of the caller's record.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "recorder.h"
#include "trace_words.h"
#include "udp_device.h"
#include "udp_server_fixture.h"
#include "udp_test_support.h"

using namespace udptest;
using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::UdpDevice;

// ---- the peer table ----

TEST_F(UdpServer, AddByAddressAndByNodeName) {
    struct Case {
        const char* what;
        UdpPeer peer;
        Lines lines;
    };
    const Case cases[] = {
        {"by address",
         ByAddress("127.0.0.21"),
         {{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer IP[127.0.0.21]\n"},
          {kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[127.0.0.21] Node[] Cnt[1]\n"}}},
        {"address text is not validated",
         Peer(1, "not-an-address", "n"),
         {{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer IP[not-an-address]\n"},
          {kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[not-an-address] Node[n] Cnt[2]\n"}}},
        {"by node",
         ByNode("devnode-a"),
         {{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[devnode-a]\n"},
          {kNetInfo, "XoDvNet:: HostName[devnode-a] IpAddress[127.0.0.11]\n"},
          {kNetInfo, "XoNetUdpServerAddIp: GetAddressByName [127.0.0.11]\n"},
          {kNetInfo, "XoNetUdpServerAddIp:: Type[2] Ip[] Node[devnode-a] Cnt[3]\n"}}},
        // The summary shows the caller's fields, not the resolved entry.
        {"type 0 resolves too",
         Peer(0, "1.2.3.4", "devnode-b"),
         {{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[devnode-b]\n"},
          {kNetInfo, "XoDvNet:: HostName[devnode-b] IpAddress[127.0.0.12]\n"},
          {kNetInfo, "XoNetUdpServerAddIp: GetAddressByName [127.0.0.12]\n"},
          {kNetInfo, "XoNetUdpServerAddIp:: Type[0] Ip[1.2.3.4] Node[devnode-b] Cnt[4]\n"}}},
        {"a name that does not resolve is added all the same",
         Peer(3, "", "no-such-node.invalid"),
         {{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[no-such-node.invalid]\n"},
          {kNetError, "GetAddressByName: gethostbyname[no-such-node.invalid] Error[11002]\n"},
          {kNetError, "XoNetUdpServerAddIp: GetAddressByName [no-such-node.invalid] Error\n"},
          {kNetInfo, "XoNetUdpServerAddIp:: Type[3] Ip[] Node[no-such-node.invalid] Cnt[5]\n"}}},
    };
    OpenServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Add(c.peer);
        EXPECT_EQ(TakeLines(), c.lines);
    }
    // Each entry can be deleted by what names it: type 1 by address, every
    // other type by node.
    Delete(Peer(0, "", "devnode-a"));
    Delete(Peer(7, "", "no-such-node.invalid"));
    Delete(ByNode("devnode-b"));
    Delete(ByAddress("not-an-address"));
    Delete(ByAddress("127.0.0.21"));
    EXPECT_EQ(
        TakeLines(),
        (Lines{
            {kNetInfo, "XoNetUdpServerDeleteIp:: Type[0] Ip[] Node[devnode-a] RemainCnt[4]\n"},
            {kNetInfo,
             "XoNetUdpServerDeleteIp:: Type[7] Ip[] Node[no-such-node.invalid] RemainCnt[3]\n"},
            {kNetInfo, "XoNetUdpServerDeleteIp:: Type[2] Ip[] Node[devnode-b] RemainCnt[2]\n"},
            {kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[not-an-address] Node[] RemainCnt[1]\n"},
            {kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.21] Node[] RemainCnt[0]\n"}}));
}

// A peer resolved by node name receives by the resolved address.
TEST_F(UdpServer, PeerAddedByNodeReceivesFromItsResolvedAddress) {
    OpenServer();
    Add(ByNode("devnode-b"));
    UdpDevice device("127.0.0.12");
    ASSERT_TRUE(device.Send(port, "resolved"));
    const Got got = Read(ByNode("devnode-b"));
    EXPECT_EQ(got.result, 8);
    EXPECT_EQ(got.bytes, "resolved");
    EXPECT_STREQ(got.peer.ip, "127.0.0.12");
}

TEST_F(UdpServer, TheHundredTwentyNinthPeerIsRefused) {
    OpenServer();
    for (int i = 0; i < 128; ++i) Add(ByAddress("127.0.1." + N(i)));
    const Lines added = TakeLines();
    ASSERT_EQ(added.size(), 256u);
    EXPECT_EQ(added.back(),
              (xotest::TraceLine{
                  kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[127.0.1.127] Node[] Cnt[128]\n"}));

    Add(ByAddress("127.0.0.21"));
    EXPECT_EQ(TakeLines(), (Lines{{kNetError, "XoNetUdpServerAddIp:: Over IpAddress TBL[128]\n"}}));
    // The table is unchanged: the refused peer is not there, the last one is.
    Delete(ByAddress("127.0.0.21"));
    Delete(ByAddress("127.0.1.127"));
    EXPECT_EQ(
        TakeLines(),
        (Lines{
            {kNetError,
             "XoNetUdpServerDeleteIp:: Could not search Type[1] Ip[127.0.0.21] Node[] Cnt[128]\n"},
            {kNetInfo,
             "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.1.127] Node[] RemainCnt[127]\n"}}));
    Add(ByAddress("127.0.0.21"));
    EXPECT_EQ(TakeLines().back(),
              (xotest::TraceLine{
                  kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[127.0.0.21] Node[] Cnt[128]\n"}));
}

TEST_F(UdpServer, DeleteThatFindsNothingChangesNothing) {
    Delete(ByAddress("127.0.0.21"));
    EXPECT_EQ(
        TakeLines(),
        (Lines{
            {kNetError,
             "XoNetUdpServerDeleteIp:: Could not search Type[1] Ip[127.0.0.21] Node[] Cnt[0]\n"}}));
    OpenServer();
    Add(Peer(1, "127.0.0.21", "devnode-a"));
    recorder.Clear();
    // Type 1 searches by address alone, any other type by node alone.
    Delete(Peer(1, "127.0.0.22", "devnode-a"));
    Delete(Peer(2, "127.0.0.21", "devnode-b"));
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetError,
                      "XoNetUdpServerDeleteIp:: Could not search Type[1] Ip[127.0.0.22] "
                      "Node[devnode-a] Cnt[1]\n"},
                     {kNetError,
                      "XoNetUdpServerDeleteIp:: Could not search Type[2] Ip[127.0.0.21] "
                      "Node[devnode-b] Cnt[1]\n"}}));
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, "here"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "here");
}

// Delete removes the first of two entries with one address, and purges every
// datagram from that address, leaving the others in their order.
TEST_F(UdpServer, DeletePurgesThatAddressesDatagramsOnly) {
    OpenServer();
    UdpDevice a("127.0.0.21"), b("127.0.0.22");
    Add(ByAddress("127.0.0.21"));
    Add(ByAddress("127.0.0.22"));
    Add(Peer(1, "127.0.0.21", "second"));
    for (const auto& [device, text] : std::vector<std::pair<UdpDevice*, std::string>>{
             {&a, "a1"}, {&b, "b1"}, {&a, "a2"}, {&b, "b2"}, {&a, "a3"}}) {
        ASSERT_TRUE(device->Send(port, text));
        TakeIn();
    }
    recorder.Clear();
    Delete(ByAddress("127.0.0.21"));
    EXPECT_EQ(
        TakeLines(),
        (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.21] Node[] RemainCnt[2]\n"},
               {kNetInfo, "XoDvNet;; Delete IP Remaind Data From[127.0.0.21] nCnt[4]\n"},
               {kNetInfo, "XoDvNet;; Delete IP Remaind Data From[127.0.0.21] nCnt[3]\n"},
               {kNetInfo, "XoDvNet;; Delete IP Remaind Data From[127.0.0.21] nCnt[2]\n"}}));
    EXPECT_EQ(Read(ByAddress("127.0.0.22")).bytes, "b1");
    EXPECT_EQ(Read(ByAddress("127.0.0.22")).bytes, "b2");
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, 0);
    // The second entry with the address still takes datagrams in.
    ASSERT_TRUE(a.Send(port, "a4"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "a4");
}

// A read by a node not in the table looks at the caller's own address.
TEST_F(UdpServer, ReadByUnknownNodeUsesTheCallersAddress) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, "mine"));
    const Got got = Read(Peer(2, "127.0.0.21", "unknown"));
    EXPECT_EQ(got.bytes, "mine");
    EXPECT_STREQ(got.peer.ip, "127.0.0.21");
}

// ---- the caller's record ----

// Texts without their NUL end at their field's end: traces, comparisons and
// copies never reach into the next field.
TEST_F(UdpServer, UnterminatedTextsEndAtTheirFields) {
    OpenServer();
    UdpPeer peer;
    std::memset(&peer, 'N', sizeof(peer));
    peer.type = 1;
    std::memset(peer.ip, 'I', sizeof(peer.ip));
    const std::string ip(17, 'I'), node(35, 'N');
    Add(peer);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer IP[" + ip + "]\n"},
                     {kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[" + ip + "] Node[" + node +
                                    "] Cnt[1]\n"}}));
    // A read by node copies the entry's whole 17-byte ip, and no further:
    // the caller's node after it stays as it was.
    UdpPeer reader = peer;
    reader.type = 2;
    std::memset(reader.ip, 0, sizeof(reader.ip));
    const Got got = Read(reader);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(std::string(got.peer.ip, 17), ip);
    EXPECT_EQ(std::string(got.peer.node, 35), node);

    peer.type = 2;
    Add(peer);
    EXPECT_EQ(
        TakeLines()[0],
        (xotest::TraceLine{kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[" + node + "]\n"}));
    peer.type = 1;
    Delete(peer);
    peer.type = 3;
    Delete(peer);
    EXPECT_EQ(TakeLines(), (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[" + ip +
                                                 "] Node[" + node + "] RemainCnt[1]\n"},
                                  {kNetInfo, "XoNetUdpServerDeleteIp:: Type[3] Ip[" + ip +
                                                 "] Node[" + node + "] RemainCnt[0]\n"}}));
}
