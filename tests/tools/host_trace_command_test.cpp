// xodvnt-host trace on a log that XoDbgOut.dll itself wrote while this test
// drove XODVNT.dll through its exports: two threads, a device conversation
// with a peer on loopback, and calls that fail. The summary is checked whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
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
    // The full date and time must go first: the time-of-day pattern also matches inside it, so the
    // other order would turn "2026-12-22 16:42:07.100" into "2026-12-22 <t>" and lose the
    // difference between the two layouts.
    return std::regex_replace(std::regex_replace(text, kDateAndTime, "<time>"), kTimeOfDay, "<t>");
}

// Puts the values in for their placeholders, pair by pair in the order given. A placeholder must
// not be empty, and since later pairs also search what earlier ones put in, no value may contain
// the placeholder of a later pair.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& value : values) {
        // The search resumes behind the inserted value, so a value that contains its own
        // placeholder cannot make this loop forever.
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
    // A log without a socket gives "?", which fails the comparison with a readable difference
    // instead of an exception from substr.
    if (at == std::string::npos) return "?";
    // The 5 is the length of "Sock[". For "Sock[312]" at position 0 the bracket is at 8, so 8 - 0
    // - 5 = 3 characters are taken.
    return log.substr(at + 5, log.find(']', at) - at - 5);
}

// Message lines of the log (rows excluded), without their line breaks.
std::vector<std::string> MessageLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a line break still counts; start then becomes size() + 1 and ends
        // the loop.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Two leading spaces mark a row of a dump. An empty line does not start with them, so it
        // is kept as a message.
        if (line.compare(0, 2, "  ") != 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A thread that fails its calls, then one that talks with a device and lets
// it end the conversation. The log opens with the line naming this program,
// written on the thread that loaded the library (so that thread's lines come
// first in the summary); each client object writes
// the SNMP library's absence first: the host folder holds the real
// XoDbgOut.dll and no SNMP library.
void WriteLog(const std::string& path, DWORD& failingThread) {
    // The variables have to be set before the library is loaded, because loading it already writes
    // the first line. The thread's number comes back through a reference because ASSERT_ macros
    // need a function that returns void.
    EnvironmentScope env({{"XODBGOUT_FILE", path}, {"XODBGOUT_DEBUGGER", "0"}});
    xotest::HostLibrary library("real-dbgout");
    // This thread is joined before the main thread makes its own client, so the lines of the two
    // do not interleave, and failingThread can be read afterwards without a lock.
    std::thread failing([&] {
        failingThread = ::GetCurrentThreadId();
        xotest::Client client(library);
        char buffer[8];
        // Reading before any open gives the "Device is not opened" error, the one NET error that
        // the summary must show with no call around it.
        EXPECT_EQ(library->ReadDevice(client, buffer, 5), -1);
        // Nobody listens on the port, so the connect is refused. That gives two errors, the
        // connect's own with code 10061 and the one of the outer OpenDevice, both inside the same
        // call.
        EXPECT_EQ(library->OpenDevice(client, xotest::UnusedLoopbackPort(), "127.0.0.1", 64), 0);
    });
    failing.join();

    xotest::Client client(library);
    xotest::LoopbackPeer peer;
    // A failed ASSERT_ leaves only this function; the test that called it goes on and then
    // compares whatever was logged up to there.
    ASSERT_EQ(library->OpenDevice(client, peer.port(), "127.0.0.1", 1024), 1);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(library->WriteDevice(client, "hello", 5), 5);
    EXPECT_EQ(peer.Receive(5), "hello");
    // The answer and the end of stream are both there before the reads.
    peer.Send("world");
    // Closing right after sending makes the outcome fixed: the first read gets the 5 bytes, the
    // second finds the end of the stream and returns -1.
    peer.Close();
    char answer[8] = {};
    EXPECT_EQ(library->ReadDevice(client, answer, 5), 5);
    EXPECT_EQ(std::string(answer, 5), "world");
    // This one failed read accounts for three of the expected entries: "revc 0", "recv
    // ErrorCode[-1]" and the outer "Error Code[-1]".
    EXPECT_EQ(library->ReadDevice(client, answer, 5), -1);
    // The close is part of the expected text: its three CALL lines end the main thread's list of
    // calls. The client is deleted while the library that made it is still loaded, and all this is
    // done before the log is read.
    library->CloseDevice(client);
    client.Delete();
    library.Unload();
}

// Compares the tool's whole summary with a template filled from this run: the process and thread
// numbers come from the system, the socket from the log itself, and the times are masked. The real
// times are then checked once, on the process line.
TEST(HostTraceCommand, SummarisesALogThatTheLibraryWrote) {
    TempLog log("timeline");
    DWORD failingThread = 0;
    WriteLog(log.path(), failingThread);
    const std::string written = log.Read();
    const std::vector<std::string> lines = MessageLines(written);
    // Fatal, because front() and back() are called on these lines below and need a vector that is
    // not empty.
    ASSERT_GE(lines.size(), 2u) << written;

    const ToolRun run = RunHostTool("trace \"" + log.path() + "\"", /*mergeErrors=*/false);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    // The counts have to agree when WriteLog changes. 27 messages and one row for each of the 2
    // dumps make 29 lines; threads {a} and {b} have 20 + 7 = 27 messages; the errors are 1 + 2 + 5
    // = 8, with 7 distinct texts because both threads log the same SNMP line. The call named under
    // an error is the last CALL line before it on the same thread, or none.
    const std::string expected = Filled(
        "trace log {log}: 29 lines, 27 messages (2 dumps), 0 malformed lines skipped\n"
        "errors: 8 messages of level SEVERE or ERROR, 7 distinct texts\n"
        "  2 x SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----\n"
        "      from <t> to <t> on 2 threads; the first on [{pid}/{b}], socket none\n"
        "      in the call: none\n"
        "  1 x ERROR NET: XoDvNet:: ReadXoNetDeive Device is not opened\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{b}], socket none\n"
        "      in the call: none\n"
        "  1 x ERROR NET: XoNet:: OpenDevice connect Error[10061]\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{b}], socket none\n"
        "      in the call: <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  1 x ERROR NET: XoDvNet:: OpenDevice Error IP[127.0.0.1]\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{b}], socket none\n"
        "      in the call: <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  1 x ERROR NET: XoNet:: ReadDevice revc 0 return(close)\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{a}], socket {s}\n"
        "      in the call: <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  1 x ERROR NET: XoNet:: ReadDevice recv ErrorCode[-1], LastError[0]\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{a}], socket {s}\n"
        "      in the call: <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  1 x SEVERE NET: XoDvNet:: ReadDevice Error Code[-1]\n"
        "      from <t> to <t> on 1 thread; the first on [{pid}/{a}], socket {s}\n"
        "      in the call: <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "process {pid}: 27 messages from <time> to <time>\n"
        "  SEVERE NET           1\n"
        "  SEVERE SNMP          2\n"
        "  ERROR NET            5\n"
        "  CALL NET             7\n"
        "  DATA NET             9\n"
        "  DUMP                 2\n"
        "  NOTICE               1\n"
        "  thread {a}: 20 messages from <time> to <time>\n"
        "    SEVERE NET           1\n"
        "    SEVERE SNMP          1\n"
        "    ERROR NET            2\n"
        "    CALL NET             5\n"
        "    DATA NET             8\n"
        "    DUMP                 2\n"
        "    NOTICE               1\n"
        "    calls in order:\n"
        "      <t> XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]\n"
        "      <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
        "      <t> XoDvNet:: CloseXoNetDevice\n"
        "      <t> XoNet:: CloseDevice\n"
        "      <t> XoNet:: CloseDevice FD_CLOSED\n"
        "  thread {b}: 7 messages from <time> to <time>\n"
        "    SEVERE SNMP          1\n"
        "    ERROR NET            3\n"
        "    CALL NET             2\n"
        "    DATA NET             1\n"
        "    calls in order:\n"
        "      <t> XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[64]\n"
        "      <t> XoNet:: OpenDevice IP[127.0.0.1]\n"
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

// Each row must end with exit code 2, nothing on standard output, and its complaint followed by
// the usage on standard error. The test creates none of the files named; the last two rows expect
// the page to be recognised as the log from another case or a leading ".\" alone.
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
                                  "\nusage: xodvnt-host trace <log> [--html FILE] [--chrome-trace FILE]\n");
    }
}

// Goes through a log that is missing, a page that cannot be created, and a page that can. The
// first two end with exit code 1, not the 2 of bad arguments, and print no summary.
TEST(HostTraceCommand, SaysWhichFileItCannotUse) {
    TempLog log("timeline-files");
    {
        // The inner scope makes the shortest log, two lines, and unloads the library before the
        // tool reads the file.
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
    EXPECT_EQ(run.errors, "xodvnt-host trace: cannot open " + missingLog + " (File not found, error 2)\n");

    // The log is readable here, so the failure comes from the page alone. The missing folder gives
    // error 3 where the missing log gave error 2, and the tool must not create that folder to help
    // itself.
    const std::string folder = log.path() + ".no-such-folder";
    const std::string page = folder + "\\page.html";
    run = RunHostTool("trace \"" + log.path() + "\" --html \"" + page + "\"", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "xodvnt-host trace: cannot write " + page + " (Path not found, error 3)\n");
    EXPECT_EQ(::GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);

    // A page it can write: the summary, then where the page is.
    const std::string goodPage = log.path() + ".html";
    run = RunHostTool("trace \"" + log.path() + "\" --html \"" + goodPage + "\"", false);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string last = "timeline page: " + goodPage + "\n";
    // Fatal, because the subtraction in the next line is unsigned: an output shorter than the
    // expected end would wrap around and make substr throw.
    ASSERT_GT(run.output.size(), last.size());
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
    // The program's line and the SNMP library's absence.
    EXPECT_EQ(run.output.rfind("trace log " + log.path() + ": 2 lines, 2 messages", 0), 0u)
        << run.output;
    // The last line of the output says where the page is; this checks that a file is really there.
    EXPECT_NE(::GetFileAttributesA(goodPage.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileA(goodPage.c_str());
}

// Makes `unixLink` a symbolic link to `target` with the machine's own ln: Wine 8
// makes none of its own. Wine starts a Unix program without a handle to
// wait on, so this waits for the link itself to appear (at most 20 s).
// With an empty `target`, removes `unixLink` and all it holds instead, and
// waits for it to be gone.
bool RunUnixLn(const std::string& target, const std::string& unixLink,
               const std::string& windowsLink) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The names go into the command line without quotes, so none of them may contain a space.
    std::string line =
        target.empty() ? "/bin/rm -rf " + unixLink : "/bin/ln -s " + target + " " + unixLink;
    // The command line parameter is a pointer to writable characters, hence &line[0] and not
    // c_str().
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    // Either handle may be missing although the start succeeded, so each is checked before it is
    // closed.
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
    // 2000 rounds of 10 ms make the 20 s. Running out of them returns false, for a link that never
    // appeared as well as for a folder that never went away.
    for (int i = 0; i < 2000; ++i) {
        WIN32_FIND_DATAA found;
        const HANDLE search = ::FindFirstFileA(windowsLink.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
        // One test serves both directions: with a target it is done once the name is found, and
        // with an empty target once it is not found.
        if ((search != INVALID_HANDLE_VALUE) == !target.empty()) return true;
        ::Sleep(10);
    }
    return false;
}

// A folder of its own for one test: a log written byte by byte, the names
// that other spellings of it need, and what the folder holds.
class PageFolder {
public:
    // Creates the folder and, under Wine, asks for its Unix name, which the links and the removal
    // need.
    PageFolder() {
        char temp[MAX_PATH];
        ::GetTempPathA(sizeof(temp), temp);
        // The process number keeps test programs running side by side apart, and the serial number
        // keeps the folders of one program apart, as in "xodvnt-trace-page-1234-1".
        static int serial = 0;
        name_ = "xodvnt-trace-page-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++serial);
        // GetTempPathA ends its answer with a backslash, so the name follows directly.
        path_ = std::string(temp) + name_;
        ::CreateDirectoryA(path_.c_str(), nullptr);
        using UnixName = char*(CDECL*)(LPCWSTR);
        // Only Wine's kernel32.dll exports this function. On Windows the lookup gives null and
        // unix_ stays empty.
        const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
        if (unixName != nullptr) {
            // Widens character by character, which is right only for a path in plain ASCII.
            const std::wstring wide(path_.begin(), path_.end());
            if (char* found = unixName(wide.c_str())) {
                // The string belongs to the process heap and to the caller, so it is copied first
                // and then freed.
                unix_ = found;
                ::HeapFree(::GetProcessHeap(), 0, found);
            }
        }
    }
    // Symbolic links in it are the machine's own, and so is its removal.
    ~PageFolder();
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::string& unixPath() const { return unix_; }  // empty outside Wine
    std::string In(const std::string& file) const { return path_ + "\\" + file; }

    // Every name in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const HANDLE search = ::FindFirstFileA((path_ + "\\*").c_str(), &found);
        // A folder that cannot be listed gives the same empty list as one without files.
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
        // The order in which the system lists files depends on the file system; sorting lets the
        // tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string name_;
    std::string path_;
    std::string unix_;
};

PageFolder::~PageFolder() {
    // The empty target selects removal: unix_ is what rm deletes and path_ is the same folder as
    // Windows sees it, watched until it is gone. rm removes a symbolic link itself without
    // following it, so "here" does no harm.
    if (!unix_.empty()) RunUnixLn("", unix_, path_);
}

std::string FileBytes(const std::string& path) {
    // Binary mode keeps CR LF as it is, so a comparison sees every byte. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Gives the tool ten spellings of the log as its page. Each must be refused as a bad argument,
// with the log's bytes and the folder's names unchanged, so comparing the texts of the two paths
// is not enough for the tool to pass.
TEST(HostTraceCommand, NeverWritesThePageOverTheLogHoweverItIsSpelt) {
    PageFolder folder;
    const std::string log = folder.In("v.log");
    const std::string bytes =
        "2026-12-22 16:42:07.100 [1100/1104] DVNET CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\r\n"
        "2026-12-22 16:42:07.101 [1100/1104] DVNET ERROR NET: XoNet:: Connect Error[10061]\r\n"
        "not a line of the log\r\n";
    {
        std::ofstream out(log, std::ios::binary);
        out << bytes;
    }
    ASSERT_EQ(FileBytes(log), bytes);
    ASSERT_TRUE(::CreateHardLinkA(folder.In("hard.html").c_str(), log.c_str(), nullptr));
    // The symbolic links need the Unix name, so the test stops here, as a failure, where there is
    // none.
    ASSERT_FALSE(folder.unixPath().empty()) << "the folder's Unix name";
    // A relative target is resolved from the folder that holds the link, so link.html leads to the
    // v.log beside it.
    ASSERT_TRUE(RunUnixLn("v.log", folder.unixPath() + "/link.html", folder.In("link.html")))
        << "ln -s made no link within 20 s";
    // "here" points to its own folder, so here\v.log is the log itself by way of a linked folder.
    ASSERT_TRUE(RunUnixLn(".", folder.unixPath() + "/here", folder.In("here")))
        << "ln -s made no link within 20 s";
    const std::vector<std::string> before = folder.Names();
    ASSERT_EQ(before, (std::vector<std::string>{"hard.html", "here", "link.html", "v.log"}));

    // Kept so that it can be restored at the end: the folder must not be the current directory any
    // more when its destructor removes it.
    char working[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof(working), working);
    ASSERT_TRUE(::SetCurrentDirectoryA(folder.path().c_str()));
    const struct Case {
        const char* what;
        std::string page;
    } cases[] = {
        {"the same path", log},
        {"another case", folder.In("V.LOG")},
        {"a trailing dot", log + "."},
        {"a symbolic link", folder.In("link.html")},
        {"a folder link on the way", folder.In("here\\v.log")},
        {"a hard link", folder.In("hard.html")},
        {"a relative path through ..", "..\\" + folder.name() + "\\v.log"},
        {"\\\\?\\ with the drive", "\\\\?\\Z:" + Backslashed(folder.unixPath()) + "\\v.log"},
        {"\\\\?\\unix", "\\\\?\\unix" + Backslashed(folder.unixPath()) + "\\v.log"},
        {"\\\\?\\unix and a symbolic link",
         "\\\\?\\unix" + Backslashed(folder.unixPath()) + "\\link.html"},
    };
    // The loop uses EXPECT_ only. A fatal check would return from the test before the current
    // directory is restored.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.page);
        const ToolRun run = RunHostTool("trace \"" + log + "\" --html \"" + c.page + "\"", false);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors,
                  "xodvnt-host trace: the page would overwrite the log\n"
                  "usage: xodvnt-host trace <log> [--html FILE] [--chrome-trace FILE]\n");
        EXPECT_EQ(FileBytes(log), bytes);
        EXPECT_EQ(folder.Names(), before);  // nothing half written left behind
    }
    ::SetCurrentDirectoryA(working);
}

// First a page that cannot be put in place, then one that replaces an existing file. After both,
// the folder must hold no temporary file.
TEST(HostTraceCommand, ReplacesAnOldPageOnlyWithAWholeOne) {
    PageFolder folder;
    const std::string log = folder.In("v.log");
    const std::string bytes =
        "2026-12-22 16:42:07.100 [1100/1104] DVNET CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\n";
    {
        std::ofstream out(log, std::ios::binary);
        out << bytes;
    }
    const std::string page = folder.In("page.html");
    {
        std::ofstream out(page, std::ios::binary);
        out << "an old page";
    }
    // A page that cannot be moved into place (a folder of that name) leaves
    // the folder as it was.
    ASSERT_TRUE(::CreateDirectoryA(folder.In("taken.html").c_str(), nullptr));
    ToolRun run = RunHostTool("trace \"" + log + "\" --html \"" + folder.In("taken.html") + "\"",
                              false);
    EXPECT_EQ(run.exitCode, 1);
    // Only the start is compared, up to the bracket that opens the reason.
    EXPECT_EQ(run.errors.rfind("xodvnt-host trace: writing " + folder.In("taken.html") +
                                   " failed (",
                               0),
              0u)
        << run.errors;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"page.html", "taken.html", "v.log"}));
    ::RemoveDirectoryA(folder.In("taken.html").c_str());

    run = RunHostTool("trace \"" + log + "\" --html \"" + page + "\"", false);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string written = FileBytes(page);
    // The new beginning shows that the old text is gone, and the closing tag shows that the page
    // was not cut short.
    EXPECT_EQ(written.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(written.find("</html>\n"), std::string::npos);
    EXPECT_EQ(FileBytes(log), bytes);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"page.html", "v.log"}));
}

}  // namespace
