// What a C++ integrator does with the owners of xodvnt.hpp that the happy
// path never does: moves of a struct holding the DLL and a client, ends in
// an order other than the declared one, two sessions of the one UDP server,
// a full peer table. Each case runs as a program of its own (one process per
// test), built twice like cpp_interface_test (linked with the import library,
// and loading XODVNT.dll by path), under Wine's heap checks (CTest fails a
// test whose output has a heap warning). Each ends cleanly with the result
// written beside it:
//
// | Case                                         | Documented result                                   |
// |----------------------------------------------|-----------------------------------------------------|
// | struct {Library; Client} moved, emplaced, in | every client works after each move; each Delete     |
// |   a growing vector                           |   once                                              |
// | client assigned anew while its channel lives | the channel still talks; closed once at its end     |
// | channel returned from a function whose       | the channel talks; its end closes, then deletes     |
// |   client ended                               |                                                     |
// | one of two sessions ends                     | the other reads and writes; the last end closes     |
// | registration declared before its session     | the server runs until the registration ends, then   |
// |                                              |   closes; a later open gets the port it asks for    |
// | a second session asks for another port       | its port() is the server's real one                 |
// | 130 registrations, a node name too long      | 128 held, 2 refused as TableFull; NameTooLong;      |
// |                                              |   the library never sees a refused one              |
// | the Library, then the client, end first      | channel, session and registration still work and    |
// |                                              |   each ends once                                    |
// | sessions through the import library and a    | one count: ending one way's sessions leaves the     |
// |   Library of the same DLL                    |   other's server running                            |
// | sessions come and go on eight threads        | the main thread's server is never closed under it   |
// | self-move of every owner                     | nothing changes hands, nothing is let go            |
//
// A result that is dropped, a copy of an owner and a pre-C++17 build fail to
// compile instead (cpp_compile_fail.cmake).
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "xodvnt.hpp"

#include "host_library.h"
#include "loopback_peer.h"
#include "recorder.h"
#include "test_winsock.h"
#include "trace_match.h"
#include "trace_words.h"
#include "udp_device.h"

using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::LoopbackPeer;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::UdpDevice;
using Lines = std::vector<TraceLine>;
using xodvnt::Transfer;

namespace {

std::string DllPath() {
#ifdef XO_CPP_LINKED
    return xotest::ProgramFolder() + "XODVNT.dll";
#else
    return xotest::HostFolder("cpp-host") + "XODVNT.dll";
#endif
}

// A Library for a client to be made from: the linked one, or a new load of
// the host folder's XODVNT.dll (so that each holder has a table of its own).
#ifdef XO_CPP_LINKED
const xodvnt::Library& NewLibrary() { return xodvnt::LinkedApi(); }
#else
xodvnt::Library NewLibrary() { return xodvnt::Library(DllPath().c_str()); }
#endif

const Lines kCloseAnswered = {{kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                              {kNetCall, "XoNet:: CloseDevice\n"},
                              {kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}};
const Lines kServerClosed = {{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                             {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}};

Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The next datagram through `registration`: each read waits up to 50 ms, so
// 100 of them give a loopback datagram five seconds to arrive.
std::string NextDatagram(xodvnt::PeerRegistration& registration) {
    char buffer[256];
    for (int i = 0; i < 100; ++i) {
        const xodvnt::TransferResult got = registration.Read(buffer, sizeof(buffer), nullptr);
        if (got) return std::string(buffer, static_cast<std::size_t>(got.bytes));
    }
    return "(no datagram within 100 reads)";
}

// Whether the server is closed: an open of `port` binds it afresh (a running
// server would report its own port instead). The session ends again.
bool ServerIsClosed(xodvnt::Client& client, uint16_t port) {
    xodvnt::UdpServer probe = client.OpenUdpServer(port);
    return probe && probe.port() == port;
}

class CppMisuse : public ::testing::Test {
protected:
    void SetUp() override {
        xotest::StartWinsock();
        ASSERT_TRUE(xodvnt::Library(DllPath().c_str())) << "XODVNT.dll not loaded";
        recorder.Clear();
    }
#ifndef XO_CPP_LINKED
    // Every owner of the case has ended: had one been left holding a client
    // object or a table, XODVNT.dll would still be loaded.
    void TearDown() override {
        EXPECT_EQ(::GetModuleHandleA("XODVNT.dll"), nullptr) << "an owner still holds XODVNT.dll";
    }
#endif
    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    Recorder recorder;  // before the library, so that the doubles find it
};

// The struct of the issue: a Library and a client made from it, moved as a
// whole. Before, the client pointed into the moved-from Library's table.
struct App {
    xodvnt::Library dll;
    xodvnt::Client client;
};

App MakeApp() {
#ifdef XO_CPP_LINKED
    return App{xodvnt::Library(), xodvnt::Client(xodvnt::LinkedApi())};
#else
    App app{NewLibrary(), xodvnt::Client()};
    app.client = xodvnt::Client(app.dll);
    return app;
#endif
}

std::string Resolve(const xodvnt::Client& client) {
    char address[16] = {};
    if (client.GetAddressByName("devnode-a", address, sizeof(address)) != xodvnt::Result::Ok) {
        return "(not resolved)";
    }
    return address;
}

TEST_F(CppMisuse, StructOfLibraryAndClientMovedAnywhere) {
    App first = MakeApp();
    ASSERT_TRUE(first.client);
    App moved = std::move(first);
    EXPECT_FALSE(first.client);
    EXPECT_EQ(Resolve(moved.client), "127.0.0.11");
    EXPECT_EQ(Resolve(first.client), "(not resolved)");  // empty: no call

    std::optional<App> optional;
    optional.emplace(MakeApp());
    optional.emplace(std::move(moved));  // the first emplaced App ends here
    EXPECT_EQ(Resolve(optional->client), "127.0.0.11");

    std::vector<App> apps;
    for (int i = 0; i < 9; ++i) apps.push_back(MakeApp());  // grows, moving each App
    for (const App& app : apps) EXPECT_EQ(Resolve(app.client), "127.0.0.11");
    apps.erase(apps.begin());
    for (const App& app : apps) EXPECT_EQ(Resolve(app.client), "127.0.0.11");
}

TEST_F(CppMisuse, ClientAssignedAnewWhileItsChannelLives) {
    LoopbackPeer peer;
    xodvnt::Client client(NewLibrary());
    xodvnt::DeviceChannel channel = client.OpenDevice(peer.port(), "127.0.0.1", 64);
    ASSERT_TRUE(channel);
    ASSERT_TRUE(peer.Accept());
    recorder.Clear();
    client = xodvnt::Client(NewLibrary());  // before: the old object was deleted under the channel
    ASSERT_TRUE(client);
    EXPECT_EQ(TakeLines(), Lines{});  // the old client object lives on, untouched
    EXPECT_EQ(channel.Write("still here").bytes, 10);
    EXPECT_EQ(peer.Receive(10), "still here");
    peer.AnswerEndOfStream();
    recorder.Clear();
    channel.Close();
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(TakeLines(), kCloseAnswered);
}

xodvnt::DeviceChannel OpenWithAClientOfItsOwn(int port) {
    xodvnt::Client client(NewLibrary());
    return client.OpenDevice(port, "127.0.0.1", 64);
}

TEST_F(CppMisuse, ChannelReturnedFromAFunctionWhoseClientEnded) {
    LoopbackPeer peer;
    xodvnt::DeviceChannel channel = OpenWithAClientOfItsOwn(peer.port());
    ASSERT_TRUE(channel);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(channel.Write("orphan?").bytes, 7);
    EXPECT_EQ(peer.Receive(7), "orphan?");
    peer.Send("no");
    char answer[8] = {};
    xodvnt::TransferResult got{Transfer::Nothing, 0};
    for (int i = 0; i < 60 && got.status == Transfer::Nothing; ++i) {
        got = channel.Read(answer, sizeof(answer));
    }
    EXPECT_EQ(std::string(answer, static_cast<std::size_t>(got.bytes)), "no");
    peer.AnswerEndOfStream();
    recorder.Clear();
    channel = xodvnt::DeviceChannel();  // closes, then deletes the client object
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(TakeLines(), kCloseAnswered);
}

TEST_F(CppMisuse, OneOfTwoSessionsEnds) {
    UdpDevice device("127.0.0.50");
    xodvnt::Client first(NewLibrary());
    xodvnt::Client second(NewLibrary());
    xodvnt::UdpServer ending = first.OpenUdpServer(xotest::FreeUdpPort());
    ASSERT_TRUE(ending);
    const uint16_t port = ending.port();
    xodvnt::UdpServer staying = second.OpenUdpServer(port);
    ASSERT_TRUE(staying);
    EXPECT_EQ(staying.port(), port);
    xodvnt::PeerRegistration registration = staying.Add(xodvnt::PeerByAddress("127.0.0.50"));
    ASSERT_TRUE(registration);
    recorder.Clear();

    ending.Close();  // before: closed the process's server under the other session
    first = xodvnt::Client();
    EXPECT_EQ(TakeLines(), Lines{});
    ASSERT_TRUE(device.Send(port, "after one ended"));
    EXPECT_EQ(NextDatagram(registration), "after one ended");
    EXPECT_EQ(staying.Write("answer", "127.0.0.50", device.port()).bytes, 6);
    std::string received;
    EXPECT_TRUE(device.Receive(received));
    EXPECT_EQ(received, "answer");

    recorder.Clear();
    registration.Delete();
    staying.Close();
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.50] Node[] RemainCnt[0]\n"}} +
               kServerClosed));
}

TEST_F(CppMisuse, RegistrationDeclaredBeforeItsSession) {
    UdpDevice device("127.0.0.51");
    xodvnt::PeerRegistration registration;  // declared first, so it ends last
    xodvnt::Client client(NewLibrary());
    const uint16_t port = xotest::FreeUdpPort();
    {
        xodvnt::UdpServer server = client.OpenUdpServer(port);
        ASSERT_TRUE(server);
        registration = server.Add(xodvnt::PeerByAddress("127.0.0.51"));
        ASSERT_TRUE(registration);
        recorder.Clear();
    }
    // The session ended; its registration holds the server open.
    EXPECT_EQ(TakeLines(), Lines{});
    ASSERT_TRUE(device.Send(port, "held open"));
    EXPECT_EQ(NextDatagram(registration), "held open");
    recorder.Clear();
    registration = xodvnt::PeerRegistration();
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.51] Node[] RemainCnt[0]\n"}} +
               kServerClosed));
    // Before, the server ran on without an owner: a later open on another
    // port said success on the old one.
    const uint16_t later = xotest::FreeUdpPort();
    ASSERT_NE(later, port);
    EXPECT_TRUE(ServerIsClosed(client, later));
}

TEST_F(CppMisuse, SecondSessionAskingAnotherPortGetsTheServersPort) {
    xodvnt::Client client(NewLibrary());
    const uint16_t port = xotest::FreeUdpPort();
    xodvnt::UdpServer first = client.OpenUdpServer(port);
    ASSERT_TRUE(first);
    recorder.Clear();
    const uint16_t other = port == 65535 ? port - 1 : port + 1;
    xodvnt::UdpServer second = client.OpenUdpServer(other);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.port(), port);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
                     {kNetInfo, "XoDvNet:: OpenUDPServer is already running, Port[" +
                                    std::to_string(port) + "]\n"}}));
    first.Close();
    EXPECT_EQ(TakeLines(), Lines{});
    second.Close();
    EXPECT_EQ(TakeLines(), kServerClosed);
}

TEST_F(CppMisuse, MorePeersThanTheTableHolds) {
    xodvnt::Client client(NewLibrary());
    xodvnt::UdpServer server = client.OpenUdpServer(xotest::FreeUdpPort());
    ASSERT_TRUE(server);
    recorder.Clear();
    std::vector<xodvnt::PeerRegistration> registrations;
    for (int i = 0; i < 130; ++i) {
        registrations.push_back(
            server.Add(xodvnt::PeerByAddress("127.0.1." + std::to_string(i + 1))));
    }
    for (int i = 0; i < 130; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<bool>(registrations[i]), i < xodvnt::kMaxPeers);
        EXPECT_EQ(registrations[i].error(),
                  i < xodvnt::kMaxPeers ? std::error_code() : xodvnt::Errc::TableFull);
    }
    EXPECT_EQ(registrations[129].error().message(), "the peer table is full (128 peers)");
    const xodvnt::PeerRegistration longName = server.Add(xodvnt::PeerByNode(std::string(35, 'P')));
    EXPECT_EQ(longName.error(), xodvnt::Errc::NameTooLong);
    EXPECT_EQ(longName.error().message(), "the node name is longer than 34 characters");

    // The library saw 128 adds, each with its count, and no refused one.
    const Lines added = TakeLines();
    ASSERT_EQ(added.size(), 256u);
    EXPECT_EQ(added[254], TraceLine(kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer IP[127.0.1.128]\n"));
    EXPECT_EQ(added[255],
              TraceLine(kNetInfo, "XoNetUdpServerAddIp:: Type[1] Ip[127.0.1.128] Node[] Cnt[128]\n"));

    // Once one is gone there is room again.
    registrations[0].Delete();
    xodvnt::PeerRegistration again = server.Add(xodvnt::PeerByAddress("127.0.2.1"));
    EXPECT_TRUE(again);
    recorder.Clear();
    registrations.clear();
    again.Delete();
    server.Close();
    const Lines ended = TakeLines();
    ASSERT_EQ(ended.size(), 130u);
    EXPECT_EQ(ended[127],
              TraceLine(kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.2.1] Node[] RemainCnt[0]\n"));
    EXPECT_EQ(Lines(ended.end() - 2, ended.end()), kServerClosed);
}

TEST_F(CppMisuse, LibraryAndClientEndBeforeWhatWasMadeFromThem) {
    LoopbackPeer peer;
    UdpDevice device("127.0.0.52");
    xodvnt::DeviceChannel channel;
    xodvnt::UdpServer server;
    xodvnt::PeerRegistration registration;
    {
        const auto& dll = NewLibrary();
        xodvnt::Client client(dll);
        channel = client.OpenDevice(peer.port(), "127.0.0.1", 64);
        server = client.OpenUdpServer(xotest::FreeUdpPort());
        ASSERT_TRUE(channel);
        ASSERT_TRUE(server);
        registration = server.Add(xodvnt::PeerByAddress("127.0.0.52"));
        ASSERT_TRUE(peer.Accept());
        recorder.Clear();
    }
    EXPECT_EQ(TakeLines(), Lines{});
    EXPECT_EQ(channel.Write("late").bytes, 4);
    EXPECT_EQ(peer.Receive(4), "late");
    ASSERT_TRUE(device.Send(server.port(), "late too"));
    EXPECT_EQ(NextDatagram(registration), "late too");

    // Ends in the worst order: the session before its registration, the
    // channel last.
    peer.AnswerEndOfStream();
    recorder.Clear();
    server.Close();
    registration.Delete();
    channel.Close();
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.52] Node[] RemainCnt[0]\n"}} +
               kServerClosed + kCloseAnswered));
}

// The import library's table and a Library loaded from the same file reach
// one module, so one server: its count is shared, and ending the sessions of
// one way leaves the other's running.
TEST_F(CppMisuse, SessionsThroughBothWaysToOneDllShareTheCount) {
    UdpDevice device("127.0.0.53");
    const xodvnt::Library loaded(DllPath().c_str());
    xodvnt::Client viaTable(NewLibrary());
    xodvnt::Client viaPath(loaded);
    xodvnt::UdpServer ending = viaTable.OpenUdpServer(xotest::FreeUdpPort());
    ASSERT_TRUE(ending);
    xodvnt::UdpServer staying = viaPath.OpenUdpServer(ending.port());
    ASSERT_TRUE(staying);
    xodvnt::PeerRegistration registration = staying.Add(xodvnt::PeerByAddress("127.0.0.53"));
    recorder.Clear();
    ending.Close();
    EXPECT_EQ(TakeLines(), Lines{});
    ASSERT_TRUE(device.Send(staying.port(), "one server"));
    EXPECT_EQ(NextDatagram(registration), "one server");
    recorder.Clear();
    registration.Delete();
    staying.Close();
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.53] Node[] RemainCnt[0]\n"}} +
               kServerClosed));
}

// Sessions and registrations made and ended on eight threads at once, each
// thread with its own client, while the main thread holds a session and a
// registration: the count never reaches zero under the main thread's, so its
// server is never closed.
TEST_F(CppMisuse, SessionsComeAndGoOnEightThreads) {
    UdpDevice device("127.0.0.54");
    xodvnt::Client client(NewLibrary());
    xodvnt::UdpServer held = client.OpenUdpServer(xotest::FreeUdpPort());
    ASSERT_TRUE(held);
    const uint16_t port = held.port();
    xodvnt::PeerRegistration registration = held.Add(xodvnt::PeerByAddress("127.0.0.54"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&failures, port, t] {
            xodvnt::Client own(NewLibrary());
            for (int i = 0; i < 25; ++i) {
                xodvnt::UdpServer session = own.OpenUdpServer(0);
                xodvnt::PeerRegistration peer =
                    session.Add(xodvnt::PeerByAddress("127.0.3." + std::to_string(t + 1)));
                if (!session || session.port() != port || !peer) ++failures;
                if (i % 2 == 0) session.Close();  // half of them end before their peer
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(device.Send(port, "still open"));
    EXPECT_EQ(NextDatagram(registration), "still open");
    recorder.Clear();
    registration.Delete();
    held.Close();
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.54] Node[] RemainCnt[0]\n"}} +
               kServerClosed));
}

// Moving an owner onto itself (through a reference, as generic code does)
// keeps what it holds.
template <class Owner>
void MoveOntoItself(Owner& owner) {
    Owner& same = owner;
    owner = std::move(same);
}

TEST_F(CppMisuse, SelfMoveOfEveryOwnerKeepsWhatItHolds) {
    LoopbackPeer peer;
    auto&& dll = NewLibrary();
    xodvnt::Client client(dll);
    xodvnt::DeviceChannel channel = client.OpenDevice(peer.port(), "127.0.0.1", 64);
    xodvnt::UdpServer server = client.OpenUdpServer(xotest::FreeUdpPort());
    xodvnt::PeerRegistration registration = server.Add(xodvnt::PeerByNode("SELF"));
    ASSERT_TRUE(peer.Accept());
    recorder.Clear();
#ifndef XO_CPP_LINKED
    MoveOntoItself(dll);
    EXPECT_TRUE(dll);
#endif
    MoveOntoItself(client);
    MoveOntoItself(channel);
    MoveOntoItself(server);
    MoveOntoItself(registration);
    EXPECT_TRUE(client && channel && server && registration);
    EXPECT_EQ(TakeLines(), Lines{});
    EXPECT_EQ(channel.Write("same").bytes, 4);
    EXPECT_EQ(peer.Receive(4), "same");
    peer.AnswerEndOfStream();
}

}  // namespace
