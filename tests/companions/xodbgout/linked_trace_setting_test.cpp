// A host linked with XODVNT.dll's import library: XODVNT.dll, and with it
// XoDbgOut.dll, opened the trace before main() ran, and the host turns the
// trace on, moves it and turns it off from its own code through DebugSetting
// (by xodvnt::TraceSetting of the C++ interface).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dbgout_support.h"
#include "xodbgout.h"
#include "xodvnt.hpp"

using namespace dbgouttest;
using Texts = std::vector<std::string>;

namespace {

constexpr char kNoSnmpLibrary[] = "SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----";
// The file's first line: the program that opened it.
const std::string kOpened = ProgramRecord("linked_trace_setting_test.exe");
constexpr char kReadWhileClosed[] = "ERROR NET: XoDvNet:: ReadXoNetDeive Device is not opened";

// DebugSetting of the XoDbgOut.dll that XODVNT.dll loaded at start, reached
// as a C++ host reaches it.
int32_t Set(const char* name, const char* value) {
    return static_cast<int32_t>(xodvnt::TraceSetting(name, value));
}

// One client's life: without DeZaZURA.dll in this folder, New writes one
// SEVERE line.
void ClientLife() {
    ClientHandle client = nullptr;
    ASSERT_EQ(XoDvNet_New(&client), XODVNT_OK);
    XoDvNet_Delete(client);
}

// A read on a closed channel: a DATA line, then an ERROR line.
void ReadWhileClosed() {
    ClientHandle client = nullptr;
    ASSERT_EQ(XoDvNet_New(&client), XODVNT_OK);
    char buffer[4];
    EXPECT_EQ(XoDvNet_ReadDevice(client, buffer, sizeof(buffer)), XODVNT_ERROR);
    XoDvNet_Delete(client);
}

std::vector<LogRecord> Records(const std::string& text) {
    std::vector<LogRecord> records;
    std::string error;
    EXPECT_TRUE(ParseLog(text, records, error)) << error;
    return records;
}

class LinkedTraceSetting : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever the environment gave at start: no output, every message.
        for (const char* name : {"XODBGOUT_DEBUGGER", "XODBGOUT_STDERR", "XODBGOUT_FILE",
                                 "XODBGOUT_LEVELS", "XODBGOUT_COMPONENTS"}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(setting_(name, std::string(name) == "XODBGOUT_DEBUGGER" ? "0" : nullptr),
                      XODBGOUT_SETTING_CHANGED);
        }
    }
    int32_t (*setting_)(const char*, const char*) = Set;
};

TEST_F(LinkedTraceSetting, TurnsTheTraceOnAndOffToStandardErrorAndAFile) {
    TempLog captured("linked-stderr");
    TempLog log("linked-file");
    StandardErrorToFile standardError(captured.path());
    ASSERT_TRUE(standardError.capturing());

    ClientLife();  // no output yet
    ASSERT_EQ(setting_("XODBGOUT_STDERR", "1"), XODBGOUT_SETTING_CHANGED);
    ClientLife();  // standard error
    ASSERT_EQ(setting_("XODBGOUT_FILE", log.path().c_str()), XODBGOUT_SETTING_CHANGED);
    ClientLife();  // both
    ASSERT_EQ(setting_("XODBGOUT_STDERR", "0"), XODBGOUT_SETTING_CHANGED);
    ASSERT_EQ(setting_("XODBGOUT_LEVELS", "ERROR"), XODBGOUT_SETTING_CHANGED);
    ClientLife();      // its SEVERE line is not kept
    ReadWhileClosed();  // the file keeps the ERROR line, not the DATA line
    ASSERT_EQ(setting_("XODBGOUT_FILE", nullptr), XODBGOUT_SETTING_CHANGED);
    ReadWhileClosed();  // off again
    standardError.Stop();

    const std::vector<LogRecord> errors = Records(captured.Read());
    const std::vector<LogRecord> file = Records(log.Read());
    EXPECT_EQ(LabelsAndTexts(errors), (Texts{kNoSnmpLibrary, kNoSnmpLibrary}));
    EXPECT_EQ(LabelsAndTexts(file), (Texts{kOpened, kNoSnmpLibrary, kReadWhileClosed}));
    for (const std::vector<LogRecord>* records : {&errors, &file}) {
        for (const LogRecord& record : *records) {
            EXPECT_EQ(record.line.module, "DVNET");
            EXPECT_EQ(record.line.processId, ::GetCurrentProcessId());
            EXPECT_EQ(record.line.threadId, ::GetCurrentThreadId());
        }
    }
}

// A host's wrong setting is refused without changing the trace, and the
// refusal is in the log.
TEST_F(LinkedTraceSetting, ARefusedSettingKeepsTheTraceAsItWas) {
    TempLog log("linked-refused");
    ASSERT_EQ(setting_("XODBGOUT_FILE", log.path().c_str()), XODBGOUT_SETTING_CHANGED);
    EXPECT_EQ(setting_("XODBGOUT_LEVELS", "NOISY"), XODBGOUT_SETTING_REFUSED);
    ClientLife();
    ASSERT_EQ(setting_("XODBGOUT_FILE", nullptr), XODBGOUT_SETTING_CHANGED);
    EXPECT_EQ(LabelsAndTexts(Records(log.Read())),
              (Texts{kOpened,
                     "NOTICE: DebugSetting: XODBGOUT_LEVELS[NOISY] not understood; the setting "
                     "stays as it was",
                     kNoSnmpLibrary}));
}

}  // namespace
