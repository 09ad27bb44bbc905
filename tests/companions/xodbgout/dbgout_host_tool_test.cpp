// The host tool's --trace and --trace-file reach the real XoDbgOut.dll
// beside it: once XODVNT.dll is loaded, the tool changes XODBGOUT_STDERR and
// XODBGOUT_FILE through DebugSetting. A setting the library does not
// understand makes it write a NOTICE line, so that something is written
// whatever the demo's own trace holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "dbgout_support.h"
#include "host_tool_run.h"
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
    EnvironmentScope env({{"XODBGOUT_LEVELS", "LOUD"}, {"XODBGOUT_DEBUGGER", "0"}});
    const xotest::ToolRun run = xotest::RunHostTool(
        (toFile ? "--trace-file \"" + log.path() + "\"" : std::string("--trace")) + " demo",
        /*mergeErrors=*/false);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;

    EXPECT_EQ(log.Exists(), toFile);
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(toFile ? log.Read() : run.errors, records, error)) << error;
    // The file names the tool's program first; standard error has one program.
    std::vector<std::string> opening{
        "NOTICE: XODBGOUT_LEVELS[LOUD] not understood; keeping every level"};
    if (toFile) opening.insert(opening.begin(), ProgramRecord("xodvnt-host.exe"));
    ASSERT_GE(records.size(), opening.size());
    EXPECT_EQ(LabelsAndTexts({records.begin(), records.begin() + opening.size()}), opening);
    for (const LogRecord& record : records) {
        EXPECT_EQ(record.line.module, "DVNET");
        EXPECT_EQ(record.line.processId, run.processId);
    }
    if (toFile) {
        // The log went to the file alone.
        EXPECT_EQ(run.errors.find("XODBGOUT_LEVELS[LOUD]"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(DbgOut, DbgOutHostTool,
                         ::testing::Values(ToolCase{"TraceFile", true}, ToolCase{"Trace", false}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             return std::string(info.param.name);
                         });

// A trace the tool cannot give is a failure before the command runs, said
// on standard error in words, with nothing on standard output.
TEST(DbgOutHostTool, TraceThatCannotBeHadFailsBeforeTheCommand) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> settings;
        std::string arguments;
        std::string errors;
    };
    const Case cases[] = {
        {"file in a missing folder",
         {{"XODBGOUT_DEBUGGER", "0"}},
         "--trace-file C:\\no-such-folder-xodbgout\\t.log demo",
         "xodvnt-host: cannot write the trace to C:\\no-such-folder-xodbgout\\t.log\n"},
        {"switched off at start",
         {{"XODBGOUT_OFF", "1"}},
         "--trace demo",
         "xodvnt-host: the trace is switched off for this process (XODBGOUT_OFF is set)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentScope env(c.settings);
        const xotest::ToolRun run = xotest::RunHostTool(c.arguments, /*mergeErrors=*/false);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
    }
}

}  // namespace
