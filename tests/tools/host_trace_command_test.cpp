// xodvnt-host trace on a log that XoDbgOut.dll itself wrote while this test
// drove XODVNT.dll through its exports: two threads, a device conversation
// with a peer on loopback, and calls that fail. The summary is checked whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dbgout_support.h"
#include "host_library.h"
#include "host_tool_run.h"
#include "loopback_peer.h"

using dbgouttest::EnvironmentScope;
using dbgouttest::TempLog;
using xotest::RunHostTool;
using xotest::ToolRun;

namespace {

// The times of a run differ from run to run; the summary's layout does not.
std::string WithoutTimes(const std::string& text) {
    static const std::regex kDateAndTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
    static const std::regex kTimeOfDay(R"(\d\d:\d\d:\d\d\.\d{3})");
    return std::regex_replace(std::regex_replace(text, kDateAndTime, "<time>"), kTimeOfDay, "<t>");
}

std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& value : values) {
        for (std::size_t at = text.find(value.first); at != std::string::npos;
             at = text.find(value.first, at + value.second.size())) {
            text.replace(at, value.first.size(), value.second);
        }
    }
    return text;
}

// The value in the first "Sock[N]" of the log: the library's socket.
std::string SocketIn(const std::string& log) {
    const std::size_t at = log.find("Sock[");
    if (at == std::string::npos) return "?";
    return log.substr(at + 5, log.find(']', at) - at - 5);
}

// Message lines of the log (rows excluded), without their line breaks.
std::vector<std::string> MessageLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 2, "  ") != 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A thread that fails its calls, then one that talks with a device and lets
// it end the conversation. Each client object writes the SNMP library's
// absence first: the host folder holds the real XoDbgOut.dll and no SNMP
// library.
void WriteLog(const std::string& path, DWORD& failingThread) {
    EnvironmentScope env({{"XODBGOUT_FILE", path}, {"XODBGOUT_DEBUGGER", "0"}});
    xotest::HostLibrary library("real-dbgout");
    std::thread failing([&] {
        failingThread = ::GetCurrentThreadId();
        xotest::Client client(library);
        char buffer[8];
        EXPECT_EQ(library->ReadDevice(client, buffer, 5), -1);
        EXPECT_EQ(library->OpenDevice(client, xotest::UnusedLoopbackPort(), "127.0.0.1", 64), 0);
    });
    failing.join();

    xotest::Client client(library);
    xotest::LoopbackPeer peer;
    ASSERT_EQ(library->OpenDevice(client, peer.port(), "127.0.0.1", 1024), 1);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(library->WriteDevice(client, "hello", 5), 5);
    EXPECT_EQ(peer.Receive(5), "hello");
    // The answer and the end of stream are both there before the reads.
    peer.Send("world");
    peer.Close();
    char answer[8] = {};
    EXPECT_EQ(library->ReadDevice(client, answer, 5), 5);
    EXPECT_EQ(std::string(answer, 5), "world");
    EXPECT_EQ(library->ReadDevice(client, answer, 5), -1);
    library->CloseDevice(client);
    client.Delete();
    library.Unload();
}

TEST(HostTraceCommand, SummarisesALogThatTheLibraryWrote) {
    TempLog log("timeline");
    DWORD failingThread = 0;
    WriteLog(log.path(), failingThread);
    const std::string written = log.Read();
    const std::vector<std::string> lines = MessageLines(written);
    ASSERT_GE(lines.size(), 2u) << written;

    const ToolRun run = RunHostTool("trace \"" + log.path() + "\"", /*mergeErrors=*/false);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string expected = Filled(
        "trace log {log}: 28 lines, 26 messages (2 dumps), 0 malformed lines skipped\n"
        "process {pid}: 26 messages from <time> to <time>\n"
        "  SEVERE NET           1\n"
        "  SEVERE SNMP          2\n"
        "  ERROR NET            5\n"
        "  CALL NET             7\n"
        "  DATA NET             9\n"
        "  DUMP                 2\n"
        "  thread {b}: 7 messages from <time> to <time>\n"
        "    SEVERE SNMP          1\n"
        "    ERROR NET            3\n"
        "    CALL NET             2\n"
        "    DATA NET             1\n"
        "    calls in order:\n"
        "      <t> XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[64]\n"
        "      <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  thread {a}: 19 messages from <time> to <time>\n"
        "    SEVERE NET           1\n"
        "    SEVERE SNMP          1\n"
        "    ERROR NET            2\n"
        "    CALL NET             5\n"
        "    DATA NET             8\n"
        "    DUMP                 2\n"
        "    calls in order:\n"
        "      <t> XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]\n"
        "      <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "      <t> XoDvNet:: CloseXoNetDevice\n"
        "      <t> XoNet:: CloseDevice\n"
        "      <t> XoNet:: CloseDevice FD_CLOSED\n"
        "  socket {s}: 5 messages from <time> to <time>, on thread {a}\n"
        "    DATA NET             3\n"
        "    DUMP                 2\n"
        "    messages in order:\n"
        "      <t> [{a}] DATA NET: XoNet:: SendDevice Sock[{s}] WriteSize[5]\n"
        "      <t> [{a}] DUMP: Send size = 5\n"
        "      <t> [{a}] DATA NET: XoNet:: ReadDevice Sock[{s}] ReadSize[1024]\n"
        "      <t> [{a}] DUMP: Read size = 5\n"
        "      <t> [{a}] DATA NET: XoNet:: ReadDevice Sock[{s}] ReadSize[1024]\n",
        {{"{log}", log.path()},
         {"{pid}", std::to_string(::GetCurrentProcessId())},
         {"{a}", std::to_string(::GetCurrentThreadId())},
         {"{b}", std::to_string(failingThread)},
         {"{s}", SocketIn(written)}});
    EXPECT_EQ(WithoutTimes(run.output), expected) << written;
    // The process's first and last times are those of the log's first and last lines.
    const std::string span = lines.front().substr(0, 23) + " to " + lines.back().substr(0, 23);
    EXPECT_NE(run.output.find("messages from " + span + "\n"), std::string::npos) << run.output;
}

TEST(HostTraceCommand, RefusesBadArgumentsWithItsUsage) {
    struct Case {
        const char* arguments;
        const char* complaint;
    } cases[] = {
        {"trace", "no log named"},
        {"trace --html page.html", "no log named"},
        {"trace a.log b.log", "one log at a time, not also b.log"},
        {"trace a.log --html", "--html needs a file"},
        {"trace a.log --html \"\"", "--html needs a file"},
        {"trace a.log --html p.html --html q.html", "--html is given twice"},
        {"trace a.log --summary", "unknown option --summary"},
        {"trace \"\"", "the log's name is empty"},
        {"trace a.log --html A.LOG", "the page would overwrite the log"},
        {"trace a.log --html .\\a.log", "the page would overwrite the log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunHostTool(c.arguments, /*mergeErrors=*/false);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, std::string("xodvnt-host trace: ") + c.complaint +
                                  "\nusage: xodvnt-host trace <log> [--html FILE]\n");
    }
}

TEST(HostTraceCommand, SaysWhichFileItCannotUse) {
    TempLog log("timeline-files");
    {
        EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_DEBUGGER", "0"}});
        xotest::HostLibrary library("real-dbgout");
        xotest::Client client(library);
        client.Delete();
        library.Unload();
    }
    const std::string missingLog = log.path() + ".missing";
    ToolRun run = RunHostTool("trace \"" + missingLog + "\"", /*mergeErrors=*/false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "xodvnt-host trace: cannot open " + missingLog + " (Windows error 2)\n");

    const std::string folder = log.path() + ".no-such-folder";
    const std::string page = folder + "\\page.html";
    run = RunHostTool("trace \"" + log.path() + "\" --html \"" + page + "\"", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "xodvnt-host trace: cannot write " + page + " (Windows error 3)\n");
    EXPECT_EQ(::GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);

    // A page it can write: the summary, then where the page is.
    const std::string goodPage = log.path() + ".html";
    run = RunHostTool("trace \"" + log.path() + "\" --html \"" + goodPage + "\"", false);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string last = "timeline page: " + goodPage + "\n";
    ASSERT_GT(run.output.size(), last.size());
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
    EXPECT_EQ(run.output.rfind("trace log " + log.path() + ": 1 line, 1 message", 0), 0u)
        << run.output;
    EXPECT_NE(::GetFileAttributesA(goodPage.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileA(goodPage.c_str());
}

}  // namespace
