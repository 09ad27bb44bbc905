// The library as a host loads it: process attach and detach with each kind of
// debug-output library, and client objects with and without the SNMP library.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstring>
#include <thread>

#include "host_library.h"
#include "recorder.h"
#include "trace_words.h"
#include "winsock_started.h"

using xotest::Client;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::WinsockStarted;
using xotest::kSnmpError;
using xotest::kSnmpInfo;
using xotest::kSnmpSevere;
using Entries = std::vector<std::string>;

namespace {

std::vector<xorec::Call> CallsOf(const Recorder& recorder, const char* library, const char* entry) {
    std::vector<xorec::Call> calls;
    for (const xorec::Call& call : recorder.Calls(library)) {
        if (std::strcmp(call.entry, entry) == 0) calls.push_back(call);
    }
    return calls;
}

}  // namespace

TEST(LibraryFrame, AttachOpensTraceAndDetachReleasesIt) {
    Recorder recorder;
    {
        HostLibrary library("recorded");
        EXPECT_EQ(recorder.Entries("dbgout"), (Entries{"DllMain", "DebugOpen"}));
        EXPECT_STREQ(CallsOf(recorder, "dbgout", "DebugOpen").at(0).module, "DVNET");
    }
    EXPECT_EQ(recorder.Entries("dbgout"), (Entries{"DllMain", "DebugOpen", "DebugClose", "DllMain"}));
    const auto close = CallsOf(recorder, "dbgout", "DebugClose");
    EXPECT_STREQ(close.at(0).module, "DVNET");
    EXPECT_EQ(CallsOf(recorder, "dbgout", "DllMain").at(1).args[0], DLL_PROCESS_DETACH);
}

// Which debug-output libraries leave the channel closed, open or silent.
struct ChannelCase {
    const char* variant;
    Entries whileLoaded;  // the debug-output library's calls after attach
    Entries afterUnload;
    bool forwards;
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.variant; }

class TraceChannelVariants : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(TraceChannelVariants, ForwardOnlyWhenOpenedWithOne) {
    const ChannelCase& c = GetParam();
    Recorder recorder;
    {
        HostLibrary library(c.variant);
        EXPECT_EQ(recorder.Entries("dbgout"), c.whileLoaded);
        Client client(library);
        library->CloseUdpServer(client);  // writes one trace line
        const bool forwarded = !recorder.Traces().empty();
        EXPECT_EQ(forwarded, c.forwards);
        EXPECT_TRUE(recorder.Dumps().empty());
    }
    Entries all = recorder.Entries("dbgout");
    Entries written;
    for (const std::string& e : all) {
        if (e != "TraceWrite") written.push_back(e);
    }
    EXPECT_EQ(written, c.afterUnload);
}

INSTANTIATE_TEST_SUITE_P(
    LibraryFrame, TraceChannelVariants,
    ::testing::Values(
        ChannelCase{"recorded", {"DllMain", "DebugOpen"},
                    {"DllMain", "DebugOpen", "DebugClose", "DllMain"}, true},
        // Refused open: freed at once, never closed.
        ChannelCase{"dbgout-open0", {"DllMain", "DebugOpen", "DllMain"},
                    {"DllMain", "DebugOpen", "DllMain"}, false},
        // Open but silent: bound and counted, closed once at detach.
        ChannelCase{"dbgout-open2", {"DllMain", "DebugOpen"},
                    {"DllMain", "DebugOpen", "DebugClose", "DllMain"}, false},
        // One entry point missing: freed within the open, DebugOpen never called.
        ChannelCase{"dbgout-missing", {"DllMain", "DllMain"}, {"DllMain", "DllMain"}, false}),
    [](const auto& info) {
        std::string name = info.param.variant;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST(LibraryFrame, RunsWithoutAnyOutsideLibrary) {
    HostLibrary library("bare");
    ClientHandle handle = nullptr;
    ASSERT_EQ(library->New(&handle), 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(library->SnmpVerifyPassword(handle, "127.0.0.1", "pw"), 0);
    EXPECT_EQ(library->Delete(handle), 1);
}

TEST(ClientObject, DeleteOfNullReturnsOne) {
    Recorder recorder;
    HostLibrary library("recorded");
    recorder.Clear();
    EXPECT_EQ(library->Delete(nullptr), 1);
    EXPECT_TRUE(recorder.Calls("").empty());
}

TEST(ClientObject, BindsSnmpWithTwoContextsAndEndsThemInReverse) {
    Recorder recorder;
    HostLibrary library("recorded");
    recorder.Queue(xorec::kInitContext, {0x31, 0x32});
    {
        Client client(library);
        const auto inits = CallsOf(recorder, "snmp", "Init");
        ASSERT_EQ(inits.size(), 2u);
        const int32_t modes[] = {3, 0};
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(inits[i].text, XO_EXPECTED_COMMUNITY);  // the build setting
            EXPECT_EQ(inits[i].args[0], modes[i]);
            EXPECT_EQ(inits[i].args[1], 2);
            EXPECT_EQ(inits[i].args[2], 200);
        }
        EXPECT_TRUE(recorder.Traces().empty());
        EXPECT_EQ(recorder.Entries("snmp"), (Entries{"DllMain", "Init", "Init"}));
    }
    EXPECT_EQ(recorder.Entries("snmp"),
              (Entries{"DllMain", "Init", "Init", "Quit", "Quit", "DllMain"}));
    const auto quits = CallsOf(recorder, "snmp", "Quit");
    EXPECT_EQ(quits.at(0).args[0], 0x32);  // the get context first
    EXPECT_EQ(quits.at(1).args[0], 0x31);
    EXPECT_TRUE(recorder.Traces().empty());
}

TEST(ClientObject, ContextLeftAtZeroIsNotEnded) {
    Recorder recorder;
    HostLibrary library("recorded");
    recorder.Queue(xorec::kInitContext, {0x41, 0});
    { Client client(library); }
    const auto quits = CallsOf(recorder, "snmp", "Quit");
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(quits[0].args[0], 0x41);
}

TEST(ClientObject, BuiltWithoutSnmpLibrary) {
    Recorder recorder;
    HostLibrary library("trace-only");
    {
        Client client(library);
        EXPECT_EQ(recorder.Traces(),
                  (std::vector<TraceLine>{
                      {kSnmpSevere, "----- LoadLibrary[DeZaZURA.dll] Error[126] ----\n"}}));
    }
    EXPECT_TRUE(recorder.Calls("snmp").empty());
}

TEST(ClientObject, SnmpLibraryMissingAnEntryPointIsFreedAgain) {
    Recorder recorder;
    HostLibrary library("snmp-noquit");
    {
        Client client(library);
        EXPECT_EQ(recorder.Traces(),
                  (std::vector<TraceLine>{{kSnmpSevere, "---- Snmp GetProcAddress Error ----\n"}}));
        // Loaded, looked up and freed within the construction; Init never called.
        EXPECT_EQ(recorder.Entries("snmp"), (Entries{"DllMain", "DllMain"}));
    }
    EXPECT_EQ(recorder.Entries("snmp"), (Entries{"DllMain", "DllMain"}));
}

TEST(ClientObject, EachObjectStartsAndCleansUpWinsock) {
    HostLibrary library("bare");
    ASSERT_FALSE(WinsockStarted());
    ClientHandle first = nullptr;
    ClientHandle second = nullptr;
    ASSERT_EQ(library->New(&first), 1);
    ASSERT_EQ(library->New(&second), 1);
    EXPECT_NE(first, second);
    EXPECT_TRUE(WinsockStarted());
    library->Delete(first);
    EXPECT_TRUE(WinsockStarted());  // still started for the second object
    library->Delete(second);
    EXPECT_FALSE(WinsockStarted());
}

TEST(ClientObject, TwoObjectsHaveTheirOwnSnmpContexts) {
    Recorder recorder;
    HostLibrary library("recorded");
    {
        Client a(library);
        Client b(library);
        const auto inits = CallsOf(recorder, "snmp", "Init");
        ASSERT_EQ(inits.size(), 4u);
        std::vector<int32_t> contexts;
        for (const auto& call : inits) contexts.push_back(call.args[3]);
        std::sort(contexts.begin(), contexts.end());
        EXPECT_EQ(std::unique(contexts.begin(), contexts.end()), contexts.end());
    }
    EXPECT_EQ(CallsOf(recorder, "snmp", "Quit").size(), 4u);
}

// Without the SNMP library there is nobody to ask: never 0, which means
// verified, and the password stays out of the trace.
TEST(ClientObject, PasswordCheckNeverReportsVerifiedWhileUnavailable) {
    Recorder recorder;
    HostLibrary library("trace-only");
    Client client(library);
    recorder.Clear();
    EXPECT_EQ(library->SnmpVerifyPassword(client, "127.0.0.1", "secret"), -1);
    EXPECT_EQ(recorder.Traces(),
              (std::vector<TraceLine>{{kSnmpInfo, "VerifySnmpPassword:: IP[127.0.0.1]\n"},
                                      {kSnmpSevere, "VerifySnmpPassword :: SNMP Initialize Error\n"}}));
    for (const TraceLine& line : recorder.Traces()) {
        EXPECT_EQ(line.text.find("secret"), std::string::npos);
    }
}

TEST(LibraryFrame, ThreadNotificationsAndUnknownReasonsDoNothing) {
    Recorder recorder;
    HostLibrary library("recorded");
    using DllMainFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto dllMain = reinterpret_cast<DllMainFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library.module(), "DllMain")));
    ASSERT_NE(dllMain, nullptr);
    recorder.Clear();
    for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH), DWORD(7)}) {
        EXPECT_EQ(dllMain(reinterpret_cast<HINSTANCE>(library.module()), reason, nullptr), TRUE);
    }
    std::thread([] {}).join();  // real thread notifications too
    EXPECT_TRUE(recorder.Calls("").empty());
    // The channel is still open and forwarding.
    Client client(library);
    library->CloseUdpServer(client);
    EXPECT_EQ(recorder.TraceTexts(), (std::vector<std::string>{
                                         "XoDvNet:: CloseXoNetUdpServer\n",
                                         "XoDvNet:: CloseXoNetUdpServer complete!\n"}));
}
