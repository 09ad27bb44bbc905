// The UDP notification server through the exports, as a host uses it, with
// real datagrams on loopback: devices are sockets on several 127.x
// addresses, so that each one is a distinct sender.
// This file: open and close, and the record each process keeps of its own.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "named_mutex_holder.h"
#include "recorder.h"
#include "second_process.h"
#include "trace_words.h"
#include "udp_device.h"
#include "udp_server_fixture.h"
#include "udp_test_support.h"
#include "unique_resource.h"

using namespace udptest;
using xotest::FreeUdpPort;
using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::kNetSevere;
using xotest::UdpDevice;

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

// ---- two processes ----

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
