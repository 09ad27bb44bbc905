// The trace channel, driven directly through the library's code (linked
// statically; the recording debug-output library sits beside this test
// program).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/debugger_output.h"
#include "named_mutex_holder.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "unique_resource.h"

using namespace xodvnt;
using xotest::Recorder;
using xotest::TraceLine;
using Entries = std::vector<std::string>;

namespace {

constexpr char kTraceLockName[] = "__=XoDebugCallSideLock_Mutex_NAME=_";

std::mutex g_debugMutex;
std::vector<std::string> g_debugLines;
void CaptureDebugLine(const char* line) {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.emplace_back(line);
}

class TraceChannel : public ::testing::Test {
protected:
    void SetUp() override {
        g_debugLines.clear();
        SetDebuggerSink(CaptureDebugLine);
    }
    void TearDown() override {
        // Leave the channel closed for the next test in this process.
        for (int i = 0; i < 4 && SnapshotTraceChannel().openResult != 0; ++i) TraceRelease();
        SetDebuggerSink(nullptr);
    }
    Recorder recorder;
};

}  // namespace

TEST_F(TraceChannel, ForwardsWordFormatAndArguments) {
    TraceOpen("DVNET");
    Trace(0x00040002, "XoDvNet:: HostName[%s] IpAddress[%s]\n", "devnode-a", "127.0.0.11");
    const unsigned char bytes[] = {0x01, 0x02, 0x41};
    TraceDump(bytes, 3, "Read size = %d\n", 3);

    const auto traces = recorder.Traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].word, 0x00040002u);
    EXPECT_EQ(traces[0].format, "XoDvNet:: HostName[%s] IpAddress[%s]\n");
    EXPECT_EQ(traces[0].text, "XoDvNet:: HostName[devnode-a] IpAddress[127.0.0.11]\n");
    const auto dumps = recorder.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_STREQ(dumps[0].module, "DVNET");
    EXPECT_EQ(dumps[0].args[0], 3);
    EXPECT_STREQ(dumps[0].text, "Read size = 3\n");
    EXPECT_EQ(std::memcmp(dumps[0].blob, bytes, 3), 0);
}

TEST_F(TraceChannel, SecondOpenCountsAndKeepsTheFirstName) {
    TraceOpen("FIRST");
    TraceOpen("SECOND");
    EXPECT_EQ(SnapshotTraceChannel().userCount, 2);
    Trace(0x00080002, "one\n");
    TraceRelease();
    EXPECT_EQ(SnapshotTraceChannel().openResult, 1);  // still open
    Trace(0x00080002, "two\n");
    TraceRelease();
    const auto snapshot = SnapshotTraceChannel();
    EXPECT_EQ(snapshot.openResult, 0);
    EXPECT_EQ(snapshot.userCount, 0);
    EXPECT_FALSE(snapshot.libraryLoaded);

    EXPECT_EQ(recorder.Entries("dbgout"), (Entries{"DllMain", "DebugOpen", "TraceWrite",
                                                   "TraceWrite", "DebugClose", "DllMain"}));
    for (const auto& call : recorder.Calls("dbgout")) {
        if (std::strcmp(call.entry, "DllMain") != 0) {
            EXPECT_STREQ(call.module, "FIRST");
        }
    }
    // Closed: a message goes nowhere, and a further release changes nothing.
    Trace(0x00080002, "three\n");
    TraceRelease();
    EXPECT_EQ(recorder.Calls("dbgout").size(), 6u);
}

TEST_F(TraceChannel, NameOf255IsTakenAnd256LeavesTheChannelClosed) {
    const std::string name255(255, 'N');
    TraceOpen(name255.c_str());
    auto snapshot = SnapshotTraceChannel();
    EXPECT_EQ(snapshot.openResult, 1);
    EXPECT_EQ(std::string(snapshot.moduleName), name255);
    TraceRelease();
    EXPECT_EQ(std::string(SnapshotTraceChannel().moduleName), "");  // cleared on close

    recorder.Clear();
    const std::string name256(256, 'N');
    TraceOpen(name256.c_str());
    snapshot = SnapshotTraceChannel();
    EXPECT_EQ(snapshot.openResult, 0);
    EXPECT_FALSE(snapshot.libraryLoaded);
    EXPECT_TRUE(recorder.Calls("dbgout").empty());  // never loaded
}

// The trace lock held elsewhere: the message is dropped after 3000 ms and
// only the debugger output says so.
TEST_F(TraceChannel, LockHeldElsewhereDropsTheMessageAfterThreeSeconds) {
    TraceOpen("DVNET");
    recorder.Clear();
    {
        xotest::NamedMutexHolder holder(kTraceLockName);
        const auto start = std::chrono::steady_clock::now();
        Trace(0x00020002, "lost\n");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(2900));
        EXPECT_LT(waited, std::chrono::milliseconds(4500));
    }
    EXPECT_TRUE(recorder.Calls("dbgout").empty());
    EXPECT_EQ(g_debugLines,
              (Entries{"##### Cauld not Get the Mutex for XoDebug Call Side #####\n"}));
    // The channel is unharmed.
    Trace(0x00020002, "kept\n");
    EXPECT_EQ(recorder.TraceTexts(), (Entries{"kept\n"}));
}

TEST_F(TraceChannel, AbandonedLockStillCountsAsHeld) {
    TraceOpen("DVNET");
    recorder.Clear();
    const xotest::AbandonedNamedMutex abandoned(kTraceLockName);
    Trace(0x00020002, "after abandon\n");
    EXPECT_EQ(recorder.TraceTexts(), (Entries{"after abandon\n"}));
    EXPECT_TRUE(g_debugLines.empty());
}

TEST_F(TraceChannel, LockThatCannotBeCreatedIsReportedToTheDebugger) {
    TraceOpen("DVNET");
    recorder.Clear();
    // An event holding the mutex's name makes the mutex impossible to create.
    UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, kTraceLockName));
    ASSERT_NE(squatter.get(), nullptr);
    Trace(0x00020002, "lost\n");
    squatter.reset();
    EXPECT_TRUE(recorder.Calls("dbgout").empty());
    EXPECT_EQ(g_debugLines,
              (Entries{"##### Cauld not Create the Mutex for XoDebug Call Side #####\n"}));
}
