// The client object's frame, driven directly through the library's code
// (linked statically; the recording debug-output library sits beside this
// test program): New without memory, and a Windows Sockets start that fails.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/xodvnet.h"
#include "net/xonet.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "trace_words.h"
#include "winsock_started.h"

using namespace xodvnt;
using xotest::Recorder;
using xotest::TraceLine;

namespace {

class ClientFrame : public ::testing::Test {
protected:
    void SetUp() override {
        TraceOpen("DVNET");
        recorder.Clear();
    }
    void TearDown() override {
        SetClientAllocatorForTesting(nullptr);
        SetWsaStartupForTesting(nullptr);
        // Leave the channel closed for the next test in this process.
        for (int i = 0; i < 4 && SnapshotTraceChannel().openResult != 0; ++i) TraceRelease();
    }
    Recorder recorder;
};

TEST_F(ClientFrame, NewWithoutMemoryReturnsZeroAndWritesNothing) {
    SetClientAllocatorForTesting([](std::size_t) -> void* { return nullptr; });
    ClientHandle place = reinterpret_cast<ClientHandle>(0x1234);
    EXPECT_EQ(NewClient(&place), 0);
    EXPECT_EQ(place, reinterpret_cast<ClientHandle>(0x1234));
    EXPECT_TRUE(recorder.Calls("").empty());  // no trace, no SNMP library
}

TEST_F(ClientFrame, FailedWinsockStartIsTracedAndCleanedUpTwice) {
    SetWsaStartupForTesting([](WORD, LPWSADATA) WINAPI -> int { return WSASYSNOTREADY; });
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);  // two starts of our own

    ClientHandle handle = nullptr;
    ASSERT_EQ(NewClient(&handle), 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(recorder.Traces(),
              (std::vector<TraceLine>{{xotest::kNetSevere, "XoNet:: WSAStartup Error[10091]\n"}}));
    EXPECT_TRUE(xotest::WinsockStarted());  // one of our starts is left
    DeleteClient(handle);
    // The constructor's cleanup and the destructor's took both of ours.
    EXPECT_FALSE(xotest::WinsockStarted());
}

TEST_F(ClientFrame, UnexpectedWinsockVersionIsTraced) {
    SetWsaStartupForTesting([](WORD, LPWSADATA data) WINAPI -> int {
        const int rc = ::WSAStartup(MAKEWORD(2, 2), data);
        data->wVersion = MAKEWORD(2, 2);
        return rc;
    });
    ClientHandle handle = nullptr;
    ASSERT_EQ(NewClient(&handle), 1);
    EXPECT_EQ(recorder.Traces(),
              (std::vector<TraceLine>{{xotest::kNetSevere, "XoNet:: WSAStartup Illgal\n"}}));
    DeleteClient(handle);
}

}  // namespace
