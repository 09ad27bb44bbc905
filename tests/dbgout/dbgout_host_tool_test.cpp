// The host tool's --trace and --trace-file reach the real XoDbgOut.dll
// beside it through XODBGOUT_STDERR and XODBGOUT_FILE. A setting the library
// does not understand makes it write a NOTICE line, so that something is
// written whatever the demo's own trace holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "dbgout_support.h"
#include "host_library.h"

using namespace dbgouttest;

namespace {

struct ToolCase {
    const char* name;
    bool toFile;  // --trace-file, else --trace (standard error)
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class DbgOutHostTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DbgOutHostTool, TraceOptionsSendTheLogWhereAsked) {
    const bool toFile = GetParam().toFile;
    TempLog log("tool");
    TempLog errors("toolstderr");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE errorFile = ::CreateFileA(errors.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errorFile, INVALID_HANDLE_VALUE);
    HANDLE nul =
        ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);

    EnvironmentScope env({{"XODBGOUT_LEVELS", "LOUD"}, {"XODBGOUT_DEBUGGER", "0"}});
    std::string command =
        "\"" + xotest::ProgramFolder() + "..\\bin\\xodvnt-host.exe\" " +
        (toFile ? "--trace-file \"" + log.path() + "\"" : std::string("--trace")) + " demo";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = errorFile;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &info));
    ::CloseHandle(errorFile);
    ::CloseHandle(nul);
    const DWORD waited = ::WaitForSingleObject(info.hProcess, 20000);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 99);
    DWORD code = 99;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u);

    EXPECT_EQ(log.Exists(), toFile);
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(toFile ? log.Read() : errors.Read(), records, error)) << error;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].line.label + ": " + records[0].line.text,
              "NOTICE: XODBGOUT_LEVELS[LOUD] not understood; keeping every level");
    for (const LogRecord& record : records) {
        EXPECT_EQ(record.line.module, "DVNET");
        EXPECT_EQ(record.line.processId, info.dwProcessId);
    }
    if (toFile) {
        // The log went to the file alone.
        EXPECT_EQ(errors.Read().find("XODBGOUT_LEVELS[LOUD]"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(DbgOut, DbgOutHostTool,
                         ::testing::Values(ToolCase{"TraceFile", true}, ToolCase{"Trace", false}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
