// The UDP notification server through the exports, as a host uses it, with
// real datagrams on loopback: devices are sockets on several 127.x
// addresses, so that each one is a distinct sender.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "host_library.h"
#include "loopback_peer.h"
#include "named_mutex_holder.h"
#include "recorder.h"
#include "trace_match.h"
#include "trace_words.h"
#include "udp_device.h"
#include "second_process.h"
#include "udp_test_support.h"
#include "unique_resource.h"

using namespace udptest;
using xotest::Client;
using xotest::HostLibrary;
using xotest::kNetCall;
using xotest::kNetData;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::kNetSevere;
using xotest::PatternBytes;
using xotest::Recorder;
using xotest::StatusDatagram;
using xotest::UdpDevice;

namespace {

struct Got {
    int32_t result;
    std::string bytes;  // what the buffer holds over the result's length
    uint16_t port;
    UdpPeer peer;  // the caller's record afterwards
    bool bufferUntouched;
};

class UdpServer : public ::testing::Test {
protected:
    void SetUp() override { recorder.Clear(); }

    void OpenServer() {
        port = 0;
        ASSERT_EQ(library->OpenUdpServer(client, &port), 1);
        ASSERT_NE(port, 0);
        recorder.Clear();
    }
    void Add(const UdpPeer& peer) { library->AddIpAddressUdpServer(client, &peer); }
    void Delete(const UdpPeer& peer) { library->DeleteIpAddressUdpServer(client, &peer); }

    Got Read(UdpPeer peer, int32_t size = 256) {
        std::vector<char> buffer(size_t(size) + 8, '\x5A');
        uint16_t from = 0xBEEF;
        Got got{};
        got.result = library->ReadUdpServer(client, buffer.data(), size, &peer, &from);
        got.bytes.assign(buffer.data(), got.result > 0 ? size_t(got.result) : 0);
        got.bufferUntouched = true;
        for (size_t i = got.bytes.size(); i < buffer.size(); ++i) {
            if (buffer[i] != '\x5A') got.bufferUntouched = false;
        }
        got.port = from;
        got.peer = peer;
        return got;
    }
    // Reads for an address no device uses: takes one datagram in, hands none out.
    void TakeIn() { EXPECT_EQ(Read(ByAddress("127.0.0.99")).result, 0); }

    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    Recorder recorder;  // before the library, so that the doubles find it
    HostLibrary library{"recorded"};
    Client client{library};
    uint16_t port = 0;
};

}  // namespace

// ---- open and close ----

TEST_F(UdpServer, OpenOnPortZeroBindsAChosenPortAndReportsIt) {
    uint16_t asked = 0;
    ASSERT_EQ(library->OpenUdpServer(client, &asked), 1);
    EXPECT_NE(asked, 0);
    EXPECT_EQ(TakeLines(), OpenLines(0));

    // The port is the one devices reach.
    UdpDevice device("127.0.0.21");
    Add(ByAddress("127.0.0.21"));
    ASSERT_TRUE(device.Send(asked, "ping"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "ping");
}

TEST_F(UdpServer, OpenWithoutAPortBindsTheDefaultPort) {
    ASSERT_EQ(library->OpenUdpServer(client, nullptr), 1);
    EXPECT_EQ(TakeLines(), OpenLines(54926));
    UdpDevice device("127.0.0.21");
    Add(ByAddress("127.0.0.21"));
    ASSERT_TRUE(device.Send(54926, "default"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "default");
}

// A running server reports its port, whatever was asked, and resets nothing.
TEST_F(UdpServer, OpenWhileRunningReportsTheRunningPort) {
    OpenServer();
    UdpDevice device("127.0.0.21");
    Add(ByAddress("127.0.0.21"));
    ASSERT_TRUE(device.Send(port, "kept"));
    TakeIn();
    recorder.Clear();

    uint16_t asked = 1234;
    EXPECT_EQ(library->OpenUdpServer(client, &asked), 1);
    EXPECT_EQ(asked, port);
    EXPECT_EQ(library->OpenUdpServer(client, nullptr), 1);
    EXPECT_EQ(
        TakeLines(),
        (Lines{{kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
               {kNetInfo, "XoDvNet:: OpenUDPServer is already running, Port[" + N(port) + "]\n"},
               {kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
               {kNetInfo, "XoDvNet:: OpenUDPServer is already running, Port[" + N(port) + "]\n"}}));
    // The peer and its queued datagram are still there.
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "kept");
}

TEST_F(UdpServer, OpenOnATakenPortFailsAndReportsTheRequestedPort) {
    xodvnt::UniqueSocket taken(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    int length = sizeof(any);
    ASSERT_EQ(::bind(taken.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    ASSERT_EQ(::getsockname(taken.get(), reinterpret_cast<sockaddr*>(&any), &length), 0);
    const uint16_t busy = ::ntohs(any.sin_port);

    uint16_t asked = busy;
    EXPECT_EQ(library->OpenUdpServer(client, &asked), 0);
    taken.reset();
    EXPECT_EQ(asked, busy);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
                     {kNetInfo, "XoDvNet:: OpenUDPServer Start Port[" + N(busy) + "]\n"},
                     {kNetCall, "XoNet:: OpenUDP_Server Port[" + N(busy) + "]\n"},
                     {kNetError, "XoNet:: OpenUDP_Server bind Error[10048]\n"},
                     {kNetSevere, "XoDvNet:: OpenUDPServer Error\n"}}));
    // Still stopped.
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, -1);
}

// Peers registered before the server runs are dropped by the open.
TEST_F(UdpServer, OpenDropsPeersAddedBeforeIt) {
    Add(ByAddress("127.0.0.21"));
    OpenServer();
    library->CloseUdpServer(client);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                                  {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}}));
}

TEST_F(UdpServer, CloseWithPeersLeftKeepsRunning) {
    OpenServer();
    Add(ByAddress("127.0.0.21"));
    recorder.Clear();
    library->CloseUdpServer(client);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                     {kNetCall, "XoDvNet:: CloseXoNetUDPServer could not close, Cnt[1]\n"}}));
    UdpDevice device("127.0.0.21");
    ASSERT_TRUE(device.Send(port, "still"));
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).bytes, "still");

    // Once the peers are gone the server closes, and reads are refused.
    Delete(ByAddress("127.0.0.21"));
    library->CloseUdpServer(client);
    recorder.Clear();
    EXPECT_EQ(Read(ByAddress("127.0.0.21")).result, -1);
    EXPECT_EQ(TakeLines(), (Lines{{kNetError, "XoDvNet:: ReadXoNetUdpServer is not runned\n"}}));
}

TEST_F(UdpServer, CloseOnAServerThatNeverRanOnlyReportsCompletion) {
    library->CloseUdpServer(client);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                                  {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}}));
}

// After a close the port is free again, and a new open works.
TEST_F(UdpServer, CloseFreesThePort) {
    OpenServer();
    const uint16_t first = port;
    library->CloseUdpServer(client);
    uint16_t again = first;
    EXPECT_EQ(library->OpenUdpServer(client, &again), 1);
    EXPECT_EQ(again, first);
}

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

// ---- intake and delivery ----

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

// ---- the caller's record and arguments ----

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

// ---- two processes ----

using xotest::FreeUdpPort;

// Another process that loads the library waits for the same named lock, but
// runs a server of its own: its socket, its peers and its queue.
TEST_F(UdpServer, TwoProcessesShareTheLockButNotTheServer) {
    OpenServer();
    const uint16_t childPort = FreeUdpPort();
    NamedEvent ready("ready"), stop("stop");
    auto holder =
        std::make_unique<xotest::NamedMutexHolder>("__=XoDvNetXoUDPServerLock_Mutex_NAME=_");
    SecondProcess child("serve \"" + xotest::HostFolder("bare") + "XODVNT.dll\" " + N(childPort) +
                        " " + ready.name() + " " + stop.name());
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(ready.Wait(500));  // its open waits for our hold
    holder.reset();
    ASSERT_TRUE(ready.Wait(udptest::kStepLimitMs)) << "the second process did not say it serves";

    // Its peer is not ours: our table is empty, so our server closes and
    // opens again, and the child's keeps running on its own port.
    recorder.Clear();
    library->CloseUdpServer(client);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                                  {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}}));
    OpenServer();
    EXPECT_NE(port, childPort);
    Add(ByAddress("127.0.0.31"));
    UdpDevice device("127.0.0.31");
    ASSERT_TRUE(device.Send(childPort, "to-child"));
    ASSERT_TRUE(device.Send(port, "to-parent!"));
    EXPECT_EQ(Read(ByAddress("127.0.0.31")).bytes, "to-parent!");
    EXPECT_EQ(child.Wait(udptest::kStepLimitMs), 8);  // it read its own datagram
    EXPECT_EQ(Read(ByAddress("127.0.0.31")).result, 0);
}

// The server keeps its own start of Windows Sockets: deleting the client
// object that opened it, the process's last, leaves its socket alive, so a
// device channel opened afterwards gets a socket of its own. Played in a
// second process, whose only start of Windows Sockets is the library's.
TEST(UdpServerLifetime, TheServerOutlivesTheClientObjectsAndLeavesDevicesAlone) {
    const uint16_t childPort = FreeUdpPort();
    xotest::LoopbackPeer device;
    NamedEvent ready("outlive-ready");
    SecondProcess child("outlive \"" + xotest::HostFolder("bare") + "XODVNT.dll\" " +
                        N(childPort) + " " + N(device.port()) + " " + ready.name());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(device.Accept(udptest::kStepLimitMs));
    ASSERT_TRUE(ready.Wait(udptest::kStepLimitMs)) << "exit code " << child.Wait(0);

    UdpDevice notifier("127.0.0.31");
    ASSERT_TRUE(notifier.Send(childPort, "note"));
    EXPECT_EQ(device.Receive(4, udptest::kStepLimitMs), "ping");  // written after the server closed
    device.Send("ping");
    device.AnswerEndOfStream();  // so that the child's device close ends at once
    EXPECT_EQ(child.Wait(udptest::kStepLimitMs), 0);  // see Outlive for the failed step
    EXPECT_TRUE(device.EndAnswered());
}
