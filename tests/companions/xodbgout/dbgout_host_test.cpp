// The real XoDbgOut.dll as XODVNT.dll binds it at process attach, from a
// host folder without the SNMP library: the trace of a client's life ends
// up in the file named by XODBGOUT_FILE.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dbgout_support.h"
#include "host_library.h"

using namespace dbgouttest;
using Texts = std::vector<std::string>;

namespace {

TEST(DbgOutHost, ClientWithoutSnmpLibraryLeavesItsSevereLineInTheFile) {
    TempLog log("host");
    {
        EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_DEBUGGER", "0"}});
        xotest::HostLibrary library("real-dbgout");
        xotest::Client client(library);
        client.Delete();
        library.Unload();
    }
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(log.Read(), records, error)) << error;
    EXPECT_EQ(LabelsAndTexts(records),
              (Texts{ProgramRecord(kLibraryTestProgram),
                     "SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----"}));
    ASSERT_EQ(records.size(), 2u);
    for (const LogRecord& record : records) {
        EXPECT_EQ(record.line.module, "DVNET");
        EXPECT_EQ(record.line.processId, ::GetCurrentProcessId());
        EXPECT_EQ(record.line.threadId, ::GetCurrentThreadId());
    }
}

TEST(DbgOutHost, SwitchedOffKeepsXodvntSilent) {
    TempLog log("hostoff");
    {
        EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_OFF", "1"}});
        xotest::HostLibrary library("real-dbgout");
        xotest::Client client(library);
        client.Delete();
        library.Unload();
    }
    EXPECT_FALSE(log.Exists());
}

}  // namespace
