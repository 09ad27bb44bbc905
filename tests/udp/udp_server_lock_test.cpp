// The UDP server lock and the server record, with the library's code linked
// statically: the lock's time limit is shortened so that a lock held by
// another process can be shown to time out, the tables' allocation can be
// made to fail, and the record can be looked at directly. The recording
// debug-output library beside this test program sees the trace.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "addr/address_seams.h"
#include "common/debugger_output.h"
#include "named_mutex_holder.h"
#include "net/socket_field.h"
#include "recorder.h"
#include "second_process.h"
#include "trace/trace_channel.h"
#include "trace_words.h"
#include "udp/udp_seams.h"
#include "udp/udp_server.h"
#include "udp/udp_server_state.h"
#include "udp_device.h"
#include "udp_test_support.h"
#include "unique_resource.h"

using namespace udptest;
using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::kNetSevere;
using xotest::NamedMutexFree;
using xotest::Recorder;
using xotest::StatusDatagram;
using xotest::TraceLine;
using xotest::UdpDevice;
using Debug = std::vector<std::string>;
using xodvnt::AddIpAddressXoNetUdpServer;
using xodvnt::CloseXoNetUdpServer;
using xodvnt::DeleteIpAddressXoNetUdpServer;
using xodvnt::kUdpServerLockName;
using xodvnt::OpenXoNetUdpServer;
using xodvnt::ReadXoNetUdpServer;
using xodvnt::ServerState;
using xodvnt::SetDebuggerSink;
using xodvnt::SetHostLookupForTesting;
using xodvnt::SetUdpServerLockTimeoutForTesting;
using xodvnt::SetUdpTableAllocatorForTesting;
using xodvnt::TraceOpen;
using xodvnt::TraceRelease;
using xodvnt::UdpServerState;
using xodvnt::UniqueHandle;
using xodvnt::UniqueSocket;
using xodvnt::WriteXoNetUdpServer;
using xodvnt::XoDviNetUdpInit;
using xodvnt::XoDviNetUdpTerm;

namespace {

constexpr DWORD kShortTimeoutMs = 300;

std::mutex g_debugMutex;
Debug g_debugLines;
void CaptureDebugLine(const char* line) {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.emplace_back(line);
}

class UdpServerRecord : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &data), 0);
        g_debugLines.clear();
        SetDebuggerSink(CaptureDebugLine);
        SetUdpServerLockTimeoutForTesting(kShortTimeoutMs);
        TraceOpen("DVNET");
        xodvnt::XoDviNetUdpInit();
        recorder.Clear();
    }
    void TearDown() override {
        xodvnt::CloseSocketField(&xodvnt::ServerState().socket);
        xodvnt::XoDviNetUdpTerm();
        xodvnt::SetUdpTableAllocatorForTesting(nullptr);
        xodvnt::SetHostLookupForTesting(nullptr);
        TraceRelease();
        SetUdpServerLockTimeoutForTesting(0);
        SetDebuggerSink(nullptr);
        ::WSACleanup();
    }
    Lines TakeLines() { return recorder.TakeTraces(); }

    Recorder recorder;
};

// Every method, with what it returns when it cannot run.
struct Method {
    const char* name;
    std::function<int32_t()> call;
    int32_t refused;  // result without the lock (no result: 0)
};

uint16_t g_port = 4321;
UdpPeer g_peer = ByAddress("127.0.0.21");
char g_buffer[64];

std::vector<Method> Methods() {
    return {
        {"OpenXoNetUdpServer", [] { return OpenXoNetUdpServer(&g_port); }, 0},
        {"CloseXoNetUdpServer",
         [] {
             CloseXoNetUdpServer();
             return 0;
         },
         0},
        {"AddIpAddressXoNetUdpServer",
         [] {
             AddIpAddressXoNetUdpServer(&g_peer);
             return 0;
         },
         0},
        {"DeleteIpAddressXoNetUdpServer",
         [] {
             DeleteIpAddressXoNetUdpServer(&g_peer);
             return 0;
         },
         0},
        {"ReadXoNetUdpServer",
         [] { return ReadXoNetUdpServer(g_buffer, sizeof(g_buffer), &g_peer, &g_port); }, 0},
        {"WriteXoNetUdpServer", [] { return WriteXoNetUdpServer("x", 1, "127.0.0.21", 9); }, 0},
    };
}

// The method reads the last error after the lock's own trace line. That
// line's calls succeed, but the trace lock's CreateMutexA leaves
// ERROR_ALREADY_EXISTS when another process has that mutex open at the
// moment (tests run in parallel), and nothing otherwise.
bool IsMutexErrorLine(const std::string& text, const std::string& method) {
    for (const DWORD lastError : {DWORD{0}, DWORD{ERROR_ALREADY_EXISTS}}) {
        if (text == "XoDvNet:: " + method + " MutexError(" + std::to_string(lastError) + ")\n") {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(UdpServerLockTimeout, IsSixtySecondsUnlessShortened) {
    EXPECT_EQ(SetUdpServerLockTimeoutForTesting(1234), 60000u);
    EXPECT_EQ(SetUdpServerLockTimeoutForTesting(0), 1234u);
    EXPECT_EQ(SetUdpServerLockTimeoutForTesting(0), 60000u);
}

// Held by another process: each method waits out the limit, writes the
// lock's lines and its own, returns its refusal and changes nothing.
TEST_F(UdpServerRecord, LockHeldByAnotherProcessTimesOut) {
    g_port = 0;
    ASSERT_EQ(OpenXoNetUdpServer(&g_port), 1);
    const uint16_t running = g_port;
    AddIpAddressXoNetUdpServer(&g_peer);
    recorder.Clear();

    NamedEvent held("held"), release("release");
    SecondProcess holder("hold " + held.name() + " " + release.name());
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(held.Wait(udptest::kStepLimitMs)) << "the second process did not say it holds the lock";
    for (const Method& m : Methods()) {
        SCOPED_TRACE(m.name);
        g_debugLines.clear();
        g_port = 4321;
        std::memset(g_buffer, 0x5A, sizeof(g_buffer));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m.call(), m.refused);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(kShortTimeoutMs - 50));
        EXPECT_LT(waited, std::chrono::milliseconds(5000));
        EXPECT_EQ(g_port, 4321);
        EXPECT_EQ(g_buffer[0], 0x5A);
        EXPECT_EQ(g_debugLines, (Debug{"##### Cauld not Get UDP Srerver Mutex #####\n"}));
        const Lines lines = TakeLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], (TraceLine{kNetError,
                                       "##### UDP_SrerverMutex Wiat Function Error [258]#####\n"}));
        EXPECT_EQ(lines[1].word, kNetSevere);
        EXPECT_TRUE(IsMutexErrorLine(lines[1].text, m.name)) << lines[1].text;
    }
    release.Set();
    EXPECT_EQ(holder.Wait(udptest::kStepLimitMs), 0);

    // Nothing changed: the server still runs on its port with its peer.
    g_port = 1;
    EXPECT_EQ(OpenXoNetUdpServer(&g_port), 1);
    EXPECT_EQ(g_port, running);
    EXPECT_EQ(ServerState().peerCount, 1);
}

// An abandoned mutex (its owner died holding it) counts as held.
TEST_F(UdpServerRecord, LockAbandonedByAProcessThatDiedStillServes) {
    // A handle of ours keeps the mutex, and its abandoned state, alive.
    UniqueHandle keep(::CreateMutexA(nullptr, FALSE, kUdpServerLockName));
    NamedEvent held("held");
    SecondProcess dying("die-holding " + held.name());
    ASSERT_TRUE(dying.started());
    ASSERT_TRUE(held.Wait(udptest::kStepLimitMs)) << "the second process did not say it holds the lock";
    EXPECT_EQ(dying.Wait(udptest::kStepLimitMs), 0);

    g_port = 0;
    EXPECT_EQ(OpenXoNetUdpServer(&g_port), 1);
    keep.reset();
    EXPECT_TRUE(g_debugLines.empty());
    EXPECT_EQ(TakeLines(), OpenLines(0));
    EXPECT_TRUE(NamedMutexFree(kUdpServerLockName));
}

// An event squatting on the mutex's name: the mutex cannot be created.
TEST_F(UdpServerRecord, MutexThatCannotBeCreatedIsReported) {
    UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, kUdpServerLockName));
    ASSERT_NE(squatter.get(), nullptr);
    g_port = 4321;
    EXPECT_EQ(OpenXoNetUdpServer(&g_port), 0);
    squatter.reset();
    EXPECT_EQ(g_port, 4321);
    EXPECT_EQ(g_debugLines, (Debug{"##### Cauld not Create a UDP Srerver Mutex #####\n"}));
    const Lines lines = TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              (TraceLine{kNetSevere, "##### Cauld not Get UDP Srerver Mutex [" +
                                         std::to_string(ERROR_INVALID_HANDLE) + "]#####\n"}));
    EXPECT_EQ(lines[1].word, kNetSevere);
    EXPECT_TRUE(IsMutexErrorLine(lines[1].text, "OpenXoNetUdpServer")) << lines[1].text;
}

// The lock is held through the name resolution of an add, and let go on
// every way out of every method.
TEST_F(UdpServerRecord, LockHeldForTheWholeBodyAndReleasedOnEveryPath) {
    static bool heldDuringLookup;
    heldDuringLookup = false;
    SetHostLookupForTesting([](const char* name) WSAAPI -> hostent* {
        heldDuringLookup = !NamedMutexFree(kUdpServerLockName);
        return ::gethostbyname(name);
    });
    const UdpPeer byNode = ByNode("devnode-a");
    AddIpAddressXoNetUdpServer(&byNode);
    EXPECT_TRUE(heldDuringLookup);
    EXPECT_TRUE(NamedMutexFree(kUdpServerLockName));
    for (int pass = 0; pass < 2; ++pass) {  // stopped, then running
        for (const Method& m : Methods()) {
            SCOPED_TRACE(std::string(m.name) + (pass == 0 ? " stopped" : " running"));
            g_port = 0;
            m.call();
            EXPECT_TRUE(NamedMutexFree(kUdpServerLockName));
        }
        g_port = 0;
        ASSERT_EQ(OpenXoNetUdpServer(&g_port), 1);
    }
}

// A table that cannot be allocated at attach: every method takes its
// out-of-memory path, and the table that was obtained is freed at detach.
TEST_F(UdpServerRecord, TablesMissingAfterAttach) {
    static int g_failAt;
    static int g_calls;
    struct Case {
        const char* what;
        int failAt;  // 1: the queue, 2: the peer table, 3: both
    };
    for (const Case c : {Case{"queue", 1}, Case{"peer table", 2}, Case{"both", 3}}) {
        SCOPED_TRACE(c.what);
        XoDviNetUdpTerm();
        g_failAt = c.failAt;
        g_calls = 0;
        SetUdpTableAllocatorForTesting([](std::size_t size) -> void* {
            ++g_calls;
            return (g_failAt & g_calls) != 0 ? nullptr : std::malloc(size);
        });
        recorder.Clear();
        XoDviNetUdpInit();
        SetUdpTableAllocatorForTesting(nullptr);
        EXPECT_EQ(g_calls, 2);
        EXPECT_EQ(ServerState().queue == nullptr, (c.failAt & 1) != 0);
        EXPECT_EQ(ServerState().peerTable == nullptr, (c.failAt & 2) != 0);
        EXPECT_EQ(TakeLines(), (Lines{{kNetSevere, "XoDvNet:: XoDviNetUdpInit Out of Memory\n"}}));

        g_port = 4321;
        EXPECT_EQ(OpenXoNetUdpServer(&g_port), 0);
        EXPECT_EQ(g_port, 4321);
        CloseXoNetUdpServer();
        AddIpAddressXoNetUdpServer(&g_peer);
        DeleteIpAddressXoNetUdpServer(&g_peer);
        EXPECT_EQ(ReadXoNetUdpServer(g_buffer, sizeof(g_buffer), &g_peer, &g_port), -1);
        EXPECT_EQ(WriteXoNetUdpServer("x", 1, "127.0.0.21", 9), -1);
        EXPECT_EQ(TakeLines(),
                  (Lines{{kNetCall, "XoDvNet:: OpenXoNetUdpServer\n"},
                         {kNetError, "XoDvNet:: OpenXoNetUdpServer Out of Memory Error\n"},
                         {kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                         {kNetError, "XoDvNet:: ReadXoNetUdpServer Out Of Memory\n"},
                         {kNetError, "XoDvNet:: WriteXoNetUdpServer Out Of Memory\n"}}));
        EXPECT_FALSE(ServerState().Running());
    }
}

TEST_F(UdpServerRecord, AttachStartsStoppedAndEmpty) {
    const UdpServerState& state = ServerState();
    EXPECT_EQ(state.socket, INVALID_SOCKET);
    EXPECT_EQ(state.port, 0);
    EXPECT_EQ(state.queuedCount, 0);
    EXPECT_EQ(state.peerCount, 0);
    EXPECT_NE(state.queue, nullptr);
    EXPECT_NE(state.peerTable, nullptr);
    EXPECT_TRUE(TakeLines().empty());
}

// Close leaves queued datagrams in place; the next open empties the queue.
// Here the queue keeps one whose peer moved to another address before it
// was deleted, so the delete's purge did not reach it.
TEST_F(UdpServerRecord, CloseLeavesTheQueueUntilTheNextOpen) {
    g_port = 0;
    ASSERT_EQ(OpenXoNetUdpServer(&g_port), 1);
    const UdpPeer mover = ByNode("MOVER");
    AddIpAddressXoNetUdpServer(&mover);
    UdpDevice first("127.0.0.25"), second("127.0.0.26");
    UdpPeer nobody = ByAddress("127.0.0.99");
    for (UdpDevice* device : {&first, &second}) {
        ASSERT_TRUE(device->Send(g_port, StatusDatagram("NODENAME=\"MOVER\";")));
        EXPECT_EQ(ReadXoNetUdpServer(g_buffer, sizeof(g_buffer), &nobody, &g_port), 0);
    }
    ASSERT_EQ(ServerState().queuedCount, 2);
    DeleteIpAddressXoNetUdpServer(&mover);
    ASSERT_EQ(ServerState().queuedCount, 1);
    recorder.Clear();
    CloseXoNetUdpServer();
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                                  {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}}));
    EXPECT_FALSE(ServerState().Running());
    EXPECT_EQ(ServerState().queuedCount, 1);
    const uint16_t closedPort = ServerState().port;
    EXPECT_NE(closedPort, 0);  // the port keeps its value after close

    g_port = 0;
    ASSERT_EQ(OpenXoNetUdpServer(&g_port), 1);
    EXPECT_EQ(ServerState().queuedCount, 0);
}

// Detach forgets an open socket without closing it.
TEST_F(UdpServerRecord, DetachForgetsTheSocket) {
    g_port = 0;
    ASSERT_EQ(OpenXoNetUdpServer(&g_port), 1);
    const SOCKET socket = ServerState().socket;
    XoDviNetUdpTerm();
    UniqueSocket forgotten(socket);  // the test's to close from here
    EXPECT_EQ(ServerState().socket, INVALID_SOCKET);
    EXPECT_EQ(ServerState().queue, nullptr);
    EXPECT_EQ(ServerState().peerTable, nullptr);
    EXPECT_EQ(ServerState().port, 0);
    sockaddr_in bound{};
    int length = sizeof(bound);
    EXPECT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(::ntohs(bound.sin_port), g_port);
    forgotten.reset();
    XoDviNetUdpInit();
}
