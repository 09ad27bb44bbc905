// DebugSetting on the shipped XoDbgOut.dll: settings changed while the
// library is open, what reaches each output after each change, and the
// changes it refuses.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dbgout_support.h"

using namespace dbgouttest;
using Texts = std::vector<std::string>;

namespace {

// The record each opening of a log file starts with.
const std::string kOpened = ProgramRecord(kLibraryTestProgram);

Texts Lines(const TempLog& log) {
    std::vector<LogRecord> records;
    std::string error;
    EXPECT_TRUE(ParseLog(log.Read(), records, error)) << error;
    return LabelsAndTexts(records);
}

TEST(DbgOutSetting, WhatTheFileHoldsAfterEachChange) {
    TempLog log("setting-file");
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", std::string("0")}});
        DbgOutLibrary library(ShippedLibraryPath());
        // No output at open: still open, so the caller keeps handing messages on.
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00010002, "no output yet\n");
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", log.path().c_str()), 1);
        library.Trace(0x00010002, "to the file\n");
        const unsigned char byte = 0x41;
        library.Dump(&byte, 1, "dump kept\n");
        ASSERT_EQ(library.Setting("XODBGOUT_LEVELS", "ERROR"), 1);
        library.Trace(0x00010002, "severe dropped\n");
        library.Trace(0x00020001, "error kept\n");
        library.Dump(&byte, 1, "dump dropped\n");
        ASSERT_EQ(library.Setting("xodbgout_components", "NET"), 1);
        library.Trace(0x00020001, "snmp dropped\n");
        library.Trace(0x00020002, "net kept\n");
        // Back to the default: every level again.
        ASSERT_EQ(library.Setting("XODBGOUT_LEVELS", nullptr), 1);
        library.Trace(0x00080002, "call kept\n");
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", nullptr), 1);
        library.Trace(0x00010002, "file closed\n");
        library.Close();
    }
    // Opened once: a change of filter keeps the file it writes to.
    EXPECT_EQ(Lines(log), (Texts{kOpened, "SEVERE NET: to the file", "DUMP: dump kept",
                                 "ERROR SNMP: error kept", "ERROR NET: net kept",
                                 "CALL NET: call kept"}));
}

TEST(DbgOutSetting, MovingTheFileWritesEachLineOnce) {
    TempLog first("setting-first");
    TempLog second("setting-second");
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", first.path()}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "one\n");
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", second.path().c_str()), 1);
        library.Trace(0x00040002, "two\n");
        // The same file again: appended to, not emptied.
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", first.path().c_str()), 1);
        library.Trace(0x00040002, "three\n");
        library.Close();
    }
    // Each move is an opening of its own.
    EXPECT_EQ(Lines(first), (Texts{kOpened, "INFO NET: one", kOpened, "INFO NET: three"}));
    EXPECT_EQ(Lines(second), (Texts{kOpened, "INFO NET: two"}));
}

// Changes that are refused leave every setting as it was, and the log (where
// there is one) says why.
TEST(DbgOutSetting, RefusedChangesLeaveTheLogAsItWas) {
    TempLog log("setting-refused");
    const std::string missing = "C:\\no-such-folder-xodbgout\\moved.log";
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", log.path()},
                              {"XODBGOUT_LEVELS", "INFO"}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        struct Case {
            const char* name;
            const char* value;
        };
        const Case cases[] = {
            {"XODBGOUT_LEVELS", "LOUD"},
            {"XODBGOUT_STDERR", "sometimes"},
            {"XODBGOUT_VOLUME", "11"},
            {nullptr, "1"},
            {"XODBGOUT_FILE", missing.c_str()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name ? c.name : "(null)");
            EXPECT_EQ(library.Setting(c.name, c.value), XODBGOUT_SETTING_REFUSED);
        }
        library.Trace(0x00010002, "severe still dropped\n");
        library.Trace(0x00040002, "info still in the first file\n");
        library.Close();
    }
    EXPECT_EQ(::GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(
        Lines(log),
        (Texts{kOpened,
               "NOTICE: DebugSetting: XODBGOUT_LEVELS[LOUD] not understood; the setting stays as it was",
               "NOTICE: DebugSetting: XODBGOUT_STDERR[sometimes] not understood; the setting stays as it was",
               "NOTICE: DebugSetting: no setting named [XODBGOUT_VOLUME]; nothing changed",
               "NOTICE: DebugSetting: no setting named []; nothing changed",
               "NOTICE: DebugSetting: cannot open XODBGOUT_FILE[" + missing +
                   "] Error[3]; the log stays where it was",
               "INFO NET: info still in the first file"}));
}

// A setting not understood at start is reported once an output is on, also
// when that is only later; a bounded value says so when it is taken.
TEST(DbgOutSetting, NoticesWaitForAnOutput) {
    TempLog log("setting-notice");
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_COMPONENTS", "UDP"}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "no output yet\n");
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", log.path().c_str()), 1);
        ASSERT_EQ(library.Setting("XODBGOUT_DUMP_MAX", "100000"), 1);
        ASSERT_EQ(library.Setting("XODBGOUT_STDERR", "0"), 1);
        library.Trace(0x00040002, "written\n");
        library.Close();
    }
    EXPECT_EQ(Lines(log),
              (Texts{kOpened,
                     "NOTICE: XODBGOUT_COMPONENTS[UDP] not understood; keeping every component",
                     "NOTICE: DebugSetting: XODBGOUT_DUMP_MAX[100000] too large; showing 65536 bytes",
                     "INFO NET: written"}));
}

// Where a change cannot apply: before the first open, after the last close,
// and after an open switched off by XODBGOUT_OFF (its caller forwards nothing).
TEST(DbgOutSetting, NothingToChangeWhenNotOpenOrSwitchedOff) {
    TempLog log("setting-closed");
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", std::string("0")}});
        DbgOutLibrary library(ShippedLibraryPath());
        EXPECT_EQ(library.Setting("XODBGOUT_FILE", log.path().c_str()), XODBGOUT_SETTING_NOT_OPEN);
        ASSERT_EQ(library.Open(), 1);
        ASSERT_EQ(library.Setting("XODBGOUT_FILE", log.path().c_str()), 1);
        library.Trace(0x00040002, "first open\n");
        ASSERT_EQ(library.Close(), 1);
        EXPECT_EQ(library.Setting("XODBGOUT_STDERR", "1"), XODBGOUT_SETTING_NOT_OPEN);

        // The next open reads the environment again: the run-time file is gone.
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "second open, no output\n");
        library.Close();

        ::SetEnvironmentVariableA("XODBGOUT_OFF", "1");
        ASSERT_EQ(library.Open(), 2);
        EXPECT_EQ(library.Setting("XODBGOUT_FILE", log.path().c_str()),
                  XODBGOUT_SETTING_SWITCHED_OFF);
        EXPECT_EQ(library.Setting("XODBGOUT_OFF", "0"), XODBGOUT_SETTING_SWITCHED_OFF);
        library.Trace(0x00040002, "switched off\n");
        library.Close();
    }
    EXPECT_EQ(Lines(log), (Texts{kOpened, "INFO NET: first open"}));
}

// XODBGOUT_OFF set at run time silences an open library without closing it,
// and can be taken back.
TEST(DbgOutSetting, OffAtRunTimeCanBeTakenBack) {
    TempLog log("setting-off");
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", log.path()}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "before\n");
        ASSERT_EQ(library.Setting("XODBGOUT_OFF", "1"), 1);
        library.Trace(0x00040002, "while off\n");
        ASSERT_EQ(library.Setting("XODBGOUT_OFF", "no"), 1);
        library.Trace(0x00040002, "after\n");
        library.Close();
    }
    // Off closes the file; taking it back opens it again.
    EXPECT_EQ(Lines(log), (Texts{kOpened, "INFO NET: before", kOpened, "INFO NET: after"}));
}

// A host may change the file while another thread traces: each line lands
// whole in one file or the other, and none is lost in the switch. The writer
// goes on until the file has moved 40 times.
TEST(DbgOutSetting, MovingTheFileWhileAnotherThreadWritesLosesNoLine) {
    TempLog first("setting-race-a");
    TempLog second("setting-race-b");
    constexpr int kMoves = 40;
    int written = 0;
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", first.path()}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        std::atomic<int> moves{0};
        std::thread writer([&] {
            while (moves < kMoves) {
                library.Trace(0x00100002u, "%s\n", WriterLineText("race", written).c_str());
                ++written;
            }
        });
        for (int i = 0; i < kMoves; ++i) {
            const TempLog& next = i % 2 == 0 ? second : first;
            EXPECT_EQ(library.Setting("XODBGOUT_FILE", next.path().c_str()), 1);
            ++moves;
        }
        writer.join();
        library.Close();
    }
    int lines = 0;
    int openings = 0;
    for (const TempLog* log : {&first, &second}) {
        std::vector<LogRecord> records;
        std::string error;
        ASSERT_TRUE(ParseLog(log->Read(), records, error)) << error;
        for (const LogRecord& record : records) {
            if (LabelsAndTexts({record}).front() == kOpened) {
                ++openings;
                continue;
            }
            const std::string& text = record.line.text;
            const std::size_t index = 17;  // after "writer race line "
            EXPECT_EQ(text, WriterLineText("race", std::stoi(text.substr(
                                                       index, text.find(' ', index) - index))));
            ++lines;
        }
    }
    EXPECT_EQ(lines, written);
    EXPECT_EQ(openings, kMoves + 1);  // the first file at open, then one per move
}

TEST(DbgOutSetting, StandardErrorTurnsOnAndOff) {
    TempLog captured("setting-stderr");
    StandardErrorToFile standardError(captured.path());
    ASSERT_TRUE(standardError.capturing());
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", std::string("0")}});
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "off\n");
        ASSERT_EQ(library.Setting("XODBGOUT_STDERR", "1"), 1);
        library.Trace(0x00040002, "on\n");
        ASSERT_EQ(library.Setting("XODBGOUT_STDERR", "off"), 1);
        library.Trace(0x00040002, "off again\n");
        library.Close();
    }
    standardError.Stop();
    EXPECT_EQ(Lines(captured), (Texts{"INFO NET: on"}));
}

}  // namespace
