// The shipped XoDbgOut.dll called through its entry points, configured by
// environment variables, writing a log file that is read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "dbgout_support.h"
#include "hex_dump.h"
#include "unique_resource.h"

using namespace dbgouttest;
using Texts = std::vector<std::string>;
using Settings = std::vector<std::pair<const char*, std::string>>;

namespace {

// A log read back and split into records; fails the test when it is damaged.
std::vector<LogRecord> Records(const TempLog& log) {
    std::vector<LogRecord> records;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns
    // a value. After a failed parse the caller still gets whatever ParseLog left in the vector, so
    // tests check the count before they index.
    EXPECT_TRUE(ParseLog(log.Read(), records, error)) << error;
    return records;
}

// Calls AppendHexDump directly, so this expected text follows any change made to that function.
// The row layout itself is pinned only where a test compares rows with literal strings.
std::string ExpectedRows(const void* data, int32_t length, int32_t cap) {
    std::string rows;
    xodbgout::AppendHexDump(rows, data, length, cap);
    return rows;
}

// The parsed rows carry no line breaks; putting one back after each row gives the same text as
// ExpectedRows, so the two can be compared as strings.
std::string JoinRows(const LogRecord& record) {
    std::string rows;
    for (const std::string& row : record.rows) rows += row + "\n";
    return rows;
}

// The record each opening of a log file starts with: this program's name.
const std::string kOpened = ProgramRecord(kLibraryTestProgram);

// Turns a time into one number of 100-nanosecond units, so that times compare with plain
// arithmetic across minute or day borders. No time zone is applied: the times compared here are
// all local.
ULONGLONG Ticks(const SYSTEMTIME& time) {
    FILETIME file;
    ::SystemTimeToFileTime(&time, &file);
    // Widened before the shift, since shifting a 32-bit DWORD by 32 would be undefined.
    return (ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

class DbgOutFile : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, with current_test_info already set, so
    // the log is named after the running test.
    TempLog log_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(DbgOutFile, EachMessageIsOneLineWithTimeIdsModuleAndNames) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}});
    SYSTEMTIME before;
    ::GetLocalTime(&before);
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open("DVNET"), 1);
        // The high half of the word is the level and the low half the component: 0x0001 over
        // 0x0001 is SEVERE SNMP, 0x0002 over 0x0002 is ERROR NET. The final line break of a
        // message ends its line and is not part of the logged text.
        library.Trace(0x00010001, "----- LoadLibrary[%s] Error[%d] ----\n", "DeZaZURA.dll", 126);
        library.Trace(0x00020002, "XoNet:: Port[%d] IP[%s]\n", 7, "127.0.0.1");
        library.Trace(0x00040002, "no line break");
        // Only the last break ends the line. The inner one is written as a backslash and an n, so
        // that one message stays one line of the file.
        library.Trace(0x00080001, "two\nlines\n");
        // An empty text is still a message and gets its own line, with nothing after the label.
        library.Trace(0x00100002, "%s", "");
        // 0x0040 has no level name, so the line shows the number in its place, while the component
        // 2 is still named NET. The message is written, not dropped.
        library.TraceAs("OTHER", 0x00400002, "unknown level\n");
        EXPECT_EQ(library.Close("DVNET"), 1);
    }
    SYSTEMTIME after;
    ::GetLocalTime(&after);

    const std::vector<LogRecord> records = Records(log_);
    EXPECT_EQ(LabelsAndTexts(records),
              (Texts{kOpened, "SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----",
                     "ERROR NET: XoNet:: Port[7] IP[127.0.0.1]", "INFO NET: no line break",
                     "CALL SNMP: two\\nlines", "DATA NET: ", "0x0040 NET: unknown level"}));
    ASSERT_EQ(records.size(), 7u);
    for (const LogRecord& record : records) {
        EXPECT_EQ(record.line.processId, ::GetCurrentProcessId());
        EXPECT_EQ(record.line.threadId, ::GetCurrentThreadId());
        // Local time, to the millisecond, taken when the line was written.
        const ULONGLONG at = Ticks(record.line.time);
        // 10000 units of 100 nanoseconds are one millisecond, the allowance for rounding at the
        // lower end.
        EXPECT_GE(at + 10000, Ticks(before));  // the file holds whole milliseconds
        EXPECT_LE(at, Ticks(after));
    }
    // The opening's line carries the module that opened the library.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(records[i].line.module, "DVNET");
    // The module comes from the call itself, not from the opening, which was made for DVNET.
    EXPECT_EQ(records[6].line.module, "OTHER");
    EXPECT_TRUE(records[1].rows.empty());
}

// The second round must add to the first round's file, not truncate it. Each round is an opening
// of its own, so the program line comes twice.
TEST_F(DbgOutFile, AppendsToWhatTheFileHolds) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}});
    for (int round = 0; round < 2; ++round) {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00040002, "round %d\n", round);
        library.Close();
    }
    EXPECT_EQ(LabelsAndTexts(Records(log_)), (Texts{kOpened, "INFO NET: round 0", kOpened, "INFO NET: round 1"}));
}

TEST_F(DbgOutFile, LongTextIsCutNotOverflowed) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}});
    const std::string huge(100000, 'q');
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        // 100000 letters, 4 of "tail" and the line break make the 100005 characters that the cut
        // note counts. Only the first 4000 are shown.
        library.Trace(0x00100002, "%s%s\n", huge.c_str(), "tail");
        // Shows that the cut line was still ended properly and that the library goes on writing
        // after it.
        library.Trace(0x00040002, "after\n");
        library.Close();
    }
    EXPECT_EQ(LabelsAndTexts(Records(log_)),
              (Texts{kOpened,
                     "DATA NET: " + std::string(4000, 'q') + " [cut: 4000 of 100005 characters shown]",
                     "INFO NET: after"}));
}

// Formats no XODVNT message uses, but any host may: each gives one cut line
// and the host lives on.
TEST_F(DbgOutFile, HugeWidthsGiveACutLineNotACrash) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}});
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        // The note gives the full length the format asks for, 3000000 here, although only 4000
        // characters are kept. The digit itself stands at the far right and is cut off with the
        // rest.
        library.Trace(0x00100002, "%3000000d", 1);
        library.Trace(0x00100002, "%100000000x", 1u);
        // A precision pads with zeros instead of spaces, hence the zeros in the expected line.
        library.Trace(0x00100002, "%.100000000d", 1);
        // The star takes the width from the arguments: 1 << 30 is the 1073741824 in the expected
        // note.
        library.Trace(0x00100002, "%*d", 1 << 30, 1);
        library.Close();
    }
    const std::string spaces(4000, ' ');
    EXPECT_EQ(LabelsAndTexts(Records(log_)),
              (Texts{kOpened, "DATA NET: " + spaces + " [cut: 4000 of 3000000 characters shown]",
                     "DATA NET: " + spaces + " [cut: 4000 of 100000000 characters shown]",
                     "DATA NET: " + std::string(4000, '0') + " [cut: 4000 of 100000000 characters shown]",
                     "DATA NET: " + spaces + " [cut: 4000 of 1073741824 characters shown]"}));
}

TEST_F(DbgOutFile, DumpIsHeaderThenRowsUpToTheCap) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}, {"XODBGOUT_DUMP_MAX", "32"}});
    std::vector<unsigned char> bytes(100);
    // Multiplying by 3 gives 100 different byte values even after wrapping at 256, so a byte shown
    // at the wrong offset cannot pass unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 3);
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Dump(bytes.data(), 100, "Read size = %d\n", 100);
        library.Dump(bytes.data(), 5, "Send size = %d\n", 5);
        // Zero bytes is a valid length: the header stands alone, without rows. A null address or a
        // negative length instead gets one row that says why there is no data.
        library.Dump(bytes.data(), 0, "Read size = %d\n", 0);
        library.Dump(nullptr, 16, "no data");
        library.Dump(bytes.data(), -1, "negative");
        library.Close();
    }
    std::vector<LogRecord> records = Records(log_);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(LabelsAndTexts({records.front()}), (Texts{kOpened}));
    EXPECT_TRUE(records.front().rows.empty());
    // With the program line gone, records[i] is the dump of the i-th call above.
    records.erase(records.begin());
    EXPECT_EQ(LabelsAndTexts(records),
              (Texts{"DUMP: Read size = 100", "DUMP: Send size = 5", "DUMP: Read size = 0",
                     "DUMP: no data", "DUMP: negative"}));
    ASSERT_EQ(records.size(), 5u);
    // The cap of 32 bytes gives two rows of 16, and the third row counts what was left out: 100 -
    // 32 = 68.
    EXPECT_EQ(records[0].rows.size(), 3u);
    EXPECT_EQ(JoinRows(records[0]), ExpectedRows(bytes.data(), 100, 32));
    EXPECT_EQ(records[0].rows.back(), "  ... 68 of 100 bytes not shown");
    EXPECT_EQ(JoinRows(records[1]), ExpectedRows(bytes.data(), 5, 32));
    EXPECT_EQ(records[1].rows,
              (Texts{"  0000  00 03 06 09 0C                                    ....."}));
    EXPECT_TRUE(records[2].rows.empty());
    EXPECT_EQ(records[3].rows, (Texts{"  (no data: null address, length 16)"}));
    EXPECT_EQ(records[4].rows, (Texts{"  (no data: length -1)"}));
}

TEST_F(DbgOutFile, DefaultCapIs256Bytes) {
    EnvironmentScope env({{"XODBGOUT_FILE", log_.path()}});
    const std::vector<unsigned char> bytes(300, 0x41);
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        library.Dump(bytes.data(), 300, "Read size = %d\n", 300);
        library.Close();
    }
    const std::vector<LogRecord> records = Records(log_);
    ASSERT_EQ(LabelsAndTexts(records), (Texts{kOpened, "DUMP: Read size = 300"}));
    // 256 bytes fill 16 rows, the last at offset 00F0 (240), and one more row notes the other 300
    // - 256 = 44 bytes.
    ASSERT_EQ(records[1].rows.size(), 17u);
    EXPECT_EQ(records[1].rows[15],
              "  00F0  41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA");
    EXPECT_EQ(records[1].rows[16], "  ... 44 of 300 bytes not shown");
}

// What XODBGOUT_LEVELS and XODBGOUT_COMPONENTS let through to the file.
struct FilterCase {
    Settings settings;
    // Leaves out the program line, which the test puts in front: none of these filters holds it
    // back, though it is neither of a listed level nor of a listed component.
    Texts kept;
};

// GoogleTest finds this by name and prints it for the parameter instead of the raw bytes of the
// struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.settings.size() << " settings"; }

class DbgOutFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DbgOutFilter, OnlyKeptMessagesReachTheFile) {
    TempLog log("filter");
    Settings settings = GetParam().settings;
    settings.push_back({"XODBGOUT_FILE", log.path()});
    EnvironmentScope env(settings);
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        // One message for each of the five named levels, with the components mixed, so that a
        // level filter and a component filter keep different sets.
        const uint32_t words[] = {0x00010001, 0x00020002, 0x00040001, 0x00080002, 0x00100002};
        for (uint32_t word : words) library.Trace(word, "m\n");
        const unsigned char byte = 0x42;
        // A dump is filtered as a DATA message of NET: it stays with 0x0014 and goes when only
        // SNMP is kept.
        library.Dump(&byte, 1, "d\n");
        library.Close();
    }
    Texts kept{kOpened};
    kept.insert(kept.end(), GetParam().kept.begin(), GetParam().kept.end());
    EXPECT_EQ(LabelsAndTexts(Records(log)), kept);
}

// A level list may be names or a number whose bits match the high half of the message word: 0x0014
// is 0x0004 and 0x0010, so INFO and DATA are kept. When both variables are set, a message must
// pass both.
INSTANTIATE_TEST_SUITE_P(
    DbgOutFile, DbgOutFilter,
    ::testing::Values(
        FilterCase{{},
                   {"SEVERE SNMP: m", "ERROR NET: m", "INFO SNMP: m", "CALL NET: m", "DATA NET: m",
                    "DUMP: d"}},
        FilterCase{{{"XODBGOUT_LEVELS", "SEVERE,ERROR"}}, {"SEVERE SNMP: m", "ERROR NET: m"}},
        FilterCase{{{"XODBGOUT_LEVELS", "0x0014"}}, {"INFO SNMP: m", "DATA NET: m", "DUMP: d"}},
        FilterCase{{{"XODBGOUT_COMPONENTS", "SNMP"}}, {"SEVERE SNMP: m", "INFO SNMP: m"}},
        FilterCase{{{"XODBGOUT_LEVELS", "CALL,DATA"}, {"XODBGOUT_COMPONENTS", "NET"}},
                   {"CALL NET: m", "DATA NET: m", "DUMP: d"}},
        // Not understood: everything is kept and the log says why.
        FilterCase{
            {{"XODBGOUT_LEVELS", "LOUD"}},
            {"NOTICE: XODBGOUT_LEVELS[LOUD] not understood; keeping every level", "SEVERE SNMP: m",
             "ERROR NET: m", "INFO SNMP: m", "CALL NET: m", "DATA NET: m", "DUMP: d"}}));

// DebugOpen's result and what reaches the file, for settings that silence
// the library or leave it without its file. Only XODBGOUT_OFF answers 2:
// the others may be changed by DebugSetting later, so the caller must keep
// forwarding (1) while nothing is written yet.
struct OpenCase {
    // Ends the test's name as well as naming its log, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Settings settings;
    // Whether the test points XODBGOUT_FILE at its own log; false also where the settings bring a
    // path of their own.
    bool withFile;
    int32_t result;
    // Speaks of the test's own log only, not of a path given in the settings.
    bool fileWritten;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class DbgOutOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(DbgOutOpen, SilentSettingsWriteNothing) {
    const OpenCase& c = GetParam();
    TempLog log(c.name);
    Settings settings = c.settings;
    if (c.withFile) settings.push_back({"XODBGOUT_FILE", log.path()});
    EnvironmentScope env(settings);
    {
        DbgOutLibrary library(ShippedLibraryPath());
        EXPECT_EQ(library.Open(), c.result);
        library.Trace(0x00010002, "written\n");
        const unsigned char byte = 1;
        library.Dump(&byte, 1, "dump\n");
        // Close answers 1 even where the open answered 2: a switched-off open is counted too and
        // needs its close.
        EXPECT_EQ(library.Close(), 1);
    }
    // The silent cases must not leave even an empty file, so existence is checked before any
    // content. With XODBGOUT_LEVELS at 0 the program line is not written either.
    EXPECT_EQ(log.Exists(), c.fileWritten);
    if (c.fileWritten) {
        EXPECT_EQ(LabelsAndTexts(Records(log)), (Texts{kOpened, "SEVERE NET: written", "DUMP: dump"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutFile, DbgOutOpen,
    ::testing::Values(OpenCase{"on", {}, true, 1, true},
                      OpenCase{"off", {{"XODBGOUT_OFF", "1"}}, true, 2, false},
                      OpenCase{"offzero", {{"XODBGOUT_OFF", "0"}}, true, 1, true},
                      OpenCase{"nolevel", {{"XODBGOUT_LEVELS", "0"}}, true, 1, false},
                      OpenCase{"nooutput", {{"XODBGOUT_DEBUGGER", "0"}}, false, 1, false},
                      OpenCase{"fileonly", {{"XODBGOUT_DEBUGGER", "0"}}, true, 1, true},
                      OpenCase{"fileunopenable",
                               {{"XODBGOUT_DEBUGGER", "0"},
                                {"XODBGOUT_FILE", "C:\\no-such-folder-xodbgout\\trace.log"}},
                               false, 1, false}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(DbgOutFailure, FileThatCannotBeOpenedLeavesTheOtherOutputs) {
    // Standard error goes to a file of ours, so that what the library writes
    // there can be read back.
    TempLog captured("stderr");
    StandardErrorToFile standardError(captured.path());
    ASSERT_TRUE(standardError.capturing());

    // The folders are missing, not just the file, so Windows reports error 3, path not found,
    // which the notice repeats.
    const std::string missing = "C:\\no-such-folder-xodbgout\\sub\\trace.log";
    int32_t result = 0;
    {
        EnvironmentScope env({{"XODBGOUT_FILE", missing}, {"XODBGOUT_STDERR", "1"}});
        DbgOutLibrary library(ShippedLibraryPath());
        result = library.Open();
        library.Trace(0x00010002, "still written\n");
        const unsigned char byte = 0x30;
        library.Dump(&byte, 1, "dump\n");
        library.Close();
        // Must not reach standard error either; the expected list ends with the dump.
        library.Trace(0x00010002, "after close\n");
    }
    standardError.Stop();

    EXPECT_EQ(result, 1);
    // The library must not create the missing folders to get its file.
    EXPECT_EQ(::GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LabelsAndTexts(Records(captured)),
              (Texts{"NOTICE: cannot open XODBGOUT_FILE[" + missing +
                         "] Error[3]; the log goes to the other outputs",
                     "SEVERE NET: still written", "DUMP: dump"}));
}

TEST(DbgOutStandardError, WrittenOnlyWhenAskedFor) {
    // The pass without the variable shows that standard error is silent by default; the other
    // shows that the capture would have caught a line.
    for (const bool asked : {false, true}) {
        TempLog captured("stderr");
        StandardErrorToFile standardError(captured.path());
        ASSERT_TRUE(standardError.capturing());
        {
            Settings settings;
            if (asked) settings.push_back({"XODBGOUT_STDERR", "1"});
            EnvironmentScope env(settings);
            DbgOutLibrary library(ShippedLibraryPath());
            EXPECT_EQ(library.Open(), 1);
            library.Trace(0x00040002, "to standard error\n");
            library.Close();
        }
        standardError.Stop();
        EXPECT_EQ(LabelsAndTexts(Records(captured)),
                  asked ? Texts{"INFO NET: to standard error"} : Texts{})
            << "asked " << asked;
    }
}

TEST(DbgOutLifecycle, CallsWithoutOpenOrAfterCloseWriteNothing) {
    TempLog log("lifecycle");
    EnvironmentScope env({{"XODBGOUT_FILE", log.path()}});
    DbgOutLibrary library(ShippedLibraryPath());
    const unsigned char byte = 0x41;
    // Never opened: nothing is created, nothing crashes.
    library.Trace(0x00010002, "before open %s\n", "x");
    library.Dump(&byte, 1, "before open\n");
    // No open to match, so the answer is 0 instead of 1.
    EXPECT_EQ(library.Close(), 0);
    EXPECT_FALSE(log.Exists());

    // Opens are counted: the file stays open until the last close.
    ASSERT_EQ(library.Open("DVNET"), 1);
    // The second open only raises the count: the file keeps a single program line, as the expected
    // list below shows.
    ASSERT_EQ(library.Open("OTHER"), 1);
    library.Trace(0x00040002, "both open\n");
    EXPECT_EQ(library.Close("OTHER"), 1);
    library.Trace(0x00040002, "one open\n");
    EXPECT_EQ(library.Close("DVNET"), 1);
    library.Trace(0x00040002, "after close\n");
    library.Dump(&byte, 1, "after close\n");
    // Two opens have had their two closes, so this one answers 0. It must not push the count below
    // zero, or the open further down would not start the log again.
    EXPECT_EQ(library.Close(), 0);
    EXPECT_EQ(LabelsAndTexts(Records(log)),
              (Texts{kOpened, "INFO NET: both open", "INFO NET: one open"}));

    // A later open reads the settings again.
    TempLog second("lifecycle2");
    ::SetEnvironmentVariableA("XODBGOUT_FILE", second.path().c_str());
    ASSERT_EQ(library.Open(), 1);
    library.Trace(0x00040002, "reopened\n");
    library.Close();
    EXPECT_EQ(LabelsAndTexts(Records(second)), (Texts{kOpened, "INFO NET: reopened"}));
    // The first log is unchanged: after the reopening, lines go to the new file alone.
    EXPECT_EQ(LabelsAndTexts(Records(log)),
              (Texts{kOpened, "INFO NET: both open", "INFO NET: one open"}));
}

TEST(DbgOutLifecycle, NullArgumentsDoNotCrash) {
    TempLog log("nulls");
    EnvironmentScope env({{"XODBGOUT_FILE", log.path()}});
    DbgOutLibrary library(ShippedLibraryPath());
    ASSERT_EQ(library.Open(nullptr), 1);
    library.TraceAs(nullptr, 0x00040002, "no module\n");
    // A null format is logged as an empty text, not skipped.
    library.Trace(0x00040002, nullptr);
    // Both the address and the length are bad here, and the row names only the length: a negative
    // length is reported ahead of a null address.
    library.Dump(nullptr, -7, nullptr);
    library.Close(nullptr);
    const std::vector<LogRecord> records = Records(log);
    EXPECT_EQ(LabelsAndTexts(records),
              (Texts{kOpened, "INFO NET: no module", "INFO NET: ", "DUMP: "}));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].line.module, "-");  // opened without a module name
    EXPECT_EQ(records[1].line.module, "-");
    EXPECT_EQ(records[3].rows, (Texts{"  (no data: length -7)"}));
}

}  // namespace
