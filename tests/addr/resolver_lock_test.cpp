// The resolver lock around name resolution, with the library's code linked
// statically: its time limit is shortened so that a lock held elsewhere can
// be shown to time out; the recording debug-output library beside this test
// program sees the trace.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addr/address_seams.h"
#include "addr/address_services.h"
#include "addr/resolver_lock.h"
#include "common/debugger_output.h"
#include "guarded_buffer.h"
#include "named_mutex_holder.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "trace_words.h"
#include "unique_resource.h"

using namespace xodvnt;
using xotest::GuardedBuffer;
using xotest::NamedMutexFree;
using xotest::NamedMutexHolder;
using xotest::Recorder;
using xotest::TraceLine;
using Lines = std::vector<std::string>;
using Traces = std::vector<TraceLine>;

namespace {

constexpr char kLockName[] = "__=XoDvNetXoWinSockStatic-MemoryLock_Mutex_NAME=_";
constexpr DWORD kShortTimeoutMs = 300;

std::mutex g_debugMutex;
Lines g_debugLines;
void CaptureDebugLine(const char* line) {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.emplace_back(line);
}

int g_lookups = 0;
hostent* WSAAPI CountingLookup(const char* name) {
    ++g_lookups;
    return ::gethostbyname(name);
}

std::string HostName() {
    char name[260] = {};
    ::gethostname(name, sizeof(name));
    return name;
}

class ResolverLock : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &data), 0);
        g_debugLines.clear();
        g_lookups = 0;
        SetDebuggerSink(CaptureDebugLine);
        SetResolverLockTimeoutForTesting(kShortTimeoutMs);
        SetHostLookupForTesting(CountingLookup);
        TraceOpen("DVNET");
        recorder.Clear();
    }
    void TearDown() override {
        TraceRelease();
        SetHostLookupForTesting(nullptr);
        SetResolverLockTimeoutForTesting(0);
        SetDebuggerSink(nullptr);
        ::WSACleanup();
    }
    Recorder recorder;
};

}  // namespace

TEST(ResolverLockTimeout, IsSixtySecondsUnlessShortened) {
    EXPECT_EQ(SetResolverLockTimeoutForTesting(1234), 60000u);
    EXPECT_EQ(SetResolverLockTimeoutForTesting(0), 1234u);
    EXPECT_EQ(SetResolverLockTimeoutForTesting(0), 60000u);
}

// Held elsewhere: the wait ends at the time limit, the caller's buffer is
// left as it was, and no resolution is made.
TEST_F(ResolverLock, HeldElsewhereTimesOutAndLeavesTheBuffer) {
    GuardedBuffer buffer;
    buffer.Preset("stale");
    {
        NamedMutexHolder holder(kLockName);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetAddressByName("localhost", buffer.data(), 16), 0);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(kShortTimeoutMs - 50));
        EXPECT_LT(waited, std::chrono::milliseconds(5000));
    }
    EXPECT_EQ(buffer.Text(), "stale");
    EXPECT_TRUE(buffer.UntouchedFrom(6));
    EXPECT_EQ(g_lookups, 0);
    EXPECT_EQ(g_debugLines, (Lines{"##### Cauld not Get XoWinsock Lock Mutex #####\n"}));
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetError, "##### XoWinsock_Mutex Wiat Function Error [258]#####\n"},
                      {xotest::kNetSevere, "GetAddressByName: LockXoWinsock Error\n"}}));
    // The lock is not kept: the next resolution goes through.
    recorder.Clear();
    EXPECT_EQ(GetAddressByName("localhost", buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), "127.0.0.1");
}

TEST_F(ResolverLock, HeldElsewhereLeavesThePlaceholderForTheLocalAddress) {
    const std::string name = HostName();
    GuardedBuffer buffer;
    {
        NamedMutexHolder holder(kLockName);
        EXPECT_EQ(GetLocalAddress(buffer.data(), 16), 0);
    }
    EXPECT_EQ(buffer.Text(), "0.0.0.0");
    EXPECT_TRUE(buffer.UntouchedFrom(8));
    EXPECT_EQ(g_debugLines, (Lines{"##### Cauld not Get XoWinsock Lock Mutex #####\n"}));
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetCall, "XoDvNet:: GetLocalHost[" + name + "]\n"},
                      {xotest::kNetCall, "XoDvNet:: gethostname[" + name + "]\n"},
                      {xotest::kNetError, "##### XoWinsock_Mutex Wiat Function Error [258]#####\n"},
                      {xotest::kNetSevere, "GetAddressByName: LockXoWinsock Error\n"}}));
}

// An event squatting on the mutex's name: the mutex cannot be created.
TEST_F(ResolverLock, MutexThatCannotBeCreatedIsReported) {
    UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, kLockName));
    ASSERT_NE(squatter.get(), nullptr);
    GuardedBuffer buffer;
    EXPECT_EQ(GetAddressByName("localhost", buffer.data(), 16), 0);
    squatter.reset();
    EXPECT_TRUE(buffer.Untouched());
    EXPECT_EQ(g_lookups, 0);
    EXPECT_EQ(g_debugLines, (Lines{"##### Cauld not Create a XoWinsock Lock Mutex #####\n"}));
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetSevere, "##### Cauld not Get a XoWinsock Lock Mutex [" +
                                               std::to_string(ERROR_INVALID_HANDLE) + "]#####\n"},
                      {xotest::kNetSevere, "GetAddressByName: LockXoWinsock Error\n"}}));
}

TEST_F(ResolverLock, AbandonedMutexStillCountsAsHeld) {
    const xotest::AbandonedNamedMutex abandoned(kLockName);
    GuardedBuffer buffer;
    EXPECT_EQ(GetAddressByName("devnode-b", buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), "127.0.0.12");
    EXPECT_TRUE(g_debugLines.empty());
    EXPECT_EQ(
        recorder.Traces(),
        (Traces{{xotest::kNetInfo, "XoDvNet:: HostName[devnode-b] IpAddress[127.0.0.12]\n"}}));
}

// The resolver's static record is read only under the lock, and every way
// out lets the lock go.
TEST_F(ResolverLock, HeldDuringTheLookupAndReleasedOnEveryPath) {
    static bool heldDuringLookup;
    heldDuringLookup = false;
    SetHostLookupForTesting([](const char* name) WSAAPI -> hostent* {
        heldDuringLookup = !NamedMutexFree(kLockName);
        return ::gethostbyname(name);
    });
    struct Case {
        const char* name;
        int32_t size;
        int32_t result;
    };
    const Case cases[] = {
        {"localhost", 16, 1}, {"no-such-node.invalid", 16, 0}, {"localhost", 4, 0},  // too small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
        heldDuringLookup = false;
        GuardedBuffer buffer;
        EXPECT_EQ(GetAddressByName(c.name, buffer.data(), c.size), c.result);
        EXPECT_TRUE(heldDuringLookup);
        EXPECT_TRUE(NamedMutexFree(kLockName));
    }
    EXPECT_TRUE(g_debugLines.empty());
}
