// Reading the XODBGOUT_* settings, from a table of variables rather than the
// process environment.
#include "output_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace xodbgout;

namespace {

using Variables = std::map<std::string, std::string>;

OutputConfig Parse(const Variables& variables) {
    return ParseOutputConfig([&](const char* name, std::string& value) {
        const auto it = variables.find(name);
        if (it == variables.end()) return false;
        value = it->second;
        return true;
    });
}

TEST(DbgOutConfig, DefaultsWriteToAnAttachedDebuggerOnly) {
    const OutputConfig config = Parse({});
    EXPECT_FALSE(config.off);
    EXPECT_EQ(config.debugger, DebuggerOutput::kWhileAttached);
    EXPECT_FALSE(config.standardError);
    EXPECT_EQ(config.filePath, "");
    EXPECT_EQ(config.dumpMax, 256);
    EXPECT_TRUE(config.notices.empty());
    EXPECT_TRUE(WritesAnything(config));
    EXPECT_TRUE(KeepsWord(config, 0x00010001));
    EXPECT_TRUE(KeepsWord(config, 0x00000000));  // no filter: even a word without bits
    EXPECT_TRUE(KeepsDumps(config));
}

TEST(DbgOutConfig, OutputsAndDumpSizeAreRead) {
    const OutputConfig config = Parse({{"XODBGOUT_STDERR", "1"},
                                       {"XODBGOUT_DEBUGGER", "0"},
                                       {"XODBGOUT_FILE", "C:\\logs\\x.log"},
                                       {"XODBGOUT_DUMP_MAX", "64"}});
    EXPECT_TRUE(config.standardError);
    EXPECT_EQ(config.debugger, DebuggerOutput::kNever);
    EXPECT_EQ(config.filePath, "C:\\logs\\x.log");
    EXPECT_EQ(config.dumpMax, 64);
    EXPECT_TRUE(config.notices.empty());
}

// Which messages a level or component setting keeps.
struct MaskCase {
    const char* variable;
    const char* value;
    uint32_t keptMask;  // bit i: the i-th word below is kept
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.variable << "=" << c.value; }

constexpr uint32_t kWords[] = {
    0x00010001, 0x00010002,  // SEVERE SNMP, SEVERE NET
    0x00020001, 0x00020002,  // ERROR
    0x00040001, 0x00040002,  // INFO
    0x00080001, 0x00080002,  // CALL
    0x00100001, 0x00100002,  // DATA
    0x00200002,              // a level without a name
};

class MaskSettings : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskSettings, KeepOnlyMessagesWithAKeptBit) {
    const MaskCase& c = GetParam();
    const OutputConfig config = Parse({{c.variable, c.value}});
    EXPECT_TRUE(config.notices.empty());
    uint32_t kept = 0;
    for (std::size_t i = 0; i < sizeof(kWords) / sizeof(kWords[0]); ++i) {
        if (KeepsWord(config, kWords[i])) kept |= 1u << i;
    }
    EXPECT_EQ(kept, c.keptMask) << c.variable << "=" << c.value;
}

INSTANTIATE_TEST_SUITE_P(DbgOutConfig, MaskSettings,
                         ::testing::Values(MaskCase{"XODBGOUT_LEVELS", "SEVERE", 0x003},
                                           MaskCase{"XODBGOUT_LEVELS", "severe,Error", 0x00F},
                                           MaskCase{"XODBGOUT_LEVELS", "INFO|CALL", 0x0F0},
                                           MaskCase{"XODBGOUT_LEVELS", "SEVERE + DATA", 0x303},
                                           MaskCase{"XODBGOUT_LEVELS", "0x0003", 0x00F},
                                           MaskCase{"XODBGOUT_LEVELS", "16", 0x300},
                                           MaskCase{"XODBGOUT_LEVELS", "0x10", 0x300},
                                           // Decimal despite the leading zero: 10, 100.
                                           MaskCase{"XODBGOUT_LEVELS", "010", 0x0CC},
                                           MaskCase{"XODBGOUT_LEVELS", "0100", 0x430},
                                           MaskCase{"XODBGOUT_LEVELS", "0x0020", 0x400},
                                           MaskCase{"XODBGOUT_LEVELS", "ALL", 0x7FF},
                                           MaskCase{"XODBGOUT_LEVELS", "ERROR,0x0020", 0x40C},
                                           MaskCase{"XODBGOUT_COMPONENTS", "SNMP", 0x155},
                                           MaskCase{"XODBGOUT_COMPONENTS", "net", 0x6AA},
                                           MaskCase{"XODBGOUT_COMPONENTS", "3", 0x7FF}));

TEST(DbgOutConfig, LevelsAndComponentsCombine) {
    const OutputConfig config =
        Parse({{"XODBGOUT_LEVELS", "ERROR"}, {"XODBGOUT_COMPONENTS", "NET"}});
    EXPECT_TRUE(KeepsWord(config, 0x00020002));
    EXPECT_FALSE(KeepsWord(config, 0x00020001));
    EXPECT_FALSE(KeepsWord(config, 0x00010002));
    EXPECT_FALSE(KeepsDumps(config));
}

TEST(DbgOutConfig, DumpsFollowDataAndNet) {
    EXPECT_TRUE(KeepsDumps(Parse({{"XODBGOUT_LEVELS", "DATA"}})));
    EXPECT_FALSE(KeepsDumps(Parse({{"XODBGOUT_LEVELS", "SEVERE,ERROR,INFO,CALL"}})));
    EXPECT_TRUE(KeepsDumps(Parse({{"XODBGOUT_COMPONENTS", "NET"}})));
    EXPECT_FALSE(KeepsDumps(Parse({{"XODBGOUT_COMPONENTS", "SNMP"}})));
}

// Values that are not understood: the setting keeps its default and a
// notice says so.
struct BadCase {
    const char* variable;
    const char* value;
    const char* notice;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.variable << "=" << c.value; }

class BadSettings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSettings, LeaveTheDefaultAndSaySo) {
    const BadCase& c = GetParam();
    const OutputConfig config = Parse({{c.variable, c.value}});
    const OutputConfig defaults = Parse({});
    EXPECT_EQ(config.off, defaults.off);
    EXPECT_EQ(config.debugger, defaults.debugger);
    EXPECT_EQ(config.standardError, defaults.standardError);
    EXPECT_EQ(config.levels, kKeepAll);
    EXPECT_EQ(config.components, kKeepAll);
    EXPECT_EQ(config.dumpMax, 256);
    ASSERT_EQ(config.notices.size(), 1u);
    EXPECT_EQ(config.notices[0], c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutConfig, BadSettings,
    ::testing::Values(
        BadCase{"XODBGOUT_LEVELS", "SEVERE,LOUD",
                "XODBGOUT_LEVELS[SEVERE,LOUD] not understood; keeping every level"},
        BadCase{"XODBGOUT_LEVELS", "0x10000",
                "XODBGOUT_LEVELS[0x10000] not understood; keeping every level"},
        BadCase{"XODBGOUT_LEVELS", ",,", "XODBGOUT_LEVELS[,,] not understood; keeping every level"},
        BadCase{"XODBGOUT_LEVELS", "12abc",
                "XODBGOUT_LEVELS[12abc] not understood; keeping every level"},
        BadCase{"XODBGOUT_LEVELS", "0x", "XODBGOUT_LEVELS[0x] not understood; keeping every level"},
        BadCase{"XODBGOUT_LEVELS", "0x+1",
                "XODBGOUT_LEVELS[0x+1] not understood; keeping every level"},
        BadCase{"XODBGOUT_COMPONENTS", "UDP",
                "XODBGOUT_COMPONENTS[UDP] not understood; keeping every component"},
        BadCase{"XODBGOUT_DUMP_MAX", "-1",
                "XODBGOUT_DUMP_MAX[-1] not understood; showing 256 bytes"},
        BadCase{"XODBGOUT_DUMP_MAX", "lots",
                "XODBGOUT_DUMP_MAX[lots] not understood; showing 256 bytes"},
        BadCase{"XODBGOUT_OFF", "maybe", "XODBGOUT_OFF[maybe] not understood; the log stays on"},
        BadCase{"XODBGOUT_STDERR", "2",
                "XODBGOUT_STDERR[2] not understood; not writing to standard error"},
        BadCase{"XODBGOUT_DEBUGGER", "none",
                "XODBGOUT_DEBUGGER[none] not understood; writing to the debugger output while a "
                "debugger is attached"}));

TEST(DbgOutConfig, DumpSizeIsBounded) {
    const OutputConfig large = Parse({{"XODBGOUT_DUMP_MAX", "1000000"}});
    EXPECT_EQ(large.dumpMax, kLargestDumpMax);
    ASSERT_EQ(large.notices.size(), 1u);
    EXPECT_EQ(large.notices[0], "XODBGOUT_DUMP_MAX[1000000] too large; showing 65536 bytes");
    EXPECT_EQ(Parse({{"XODBGOUT_DUMP_MAX", "0"}}).dumpMax, 0);
    EXPECT_EQ(Parse({{"XODBGOUT_DUMP_MAX", "65536"}}).dumpMax, 65536);
    EXPECT_EQ(Parse({{"XODBGOUT_DUMP_MAX", "0100"}}).dumpMax, 100);
    EXPECT_EQ(Parse({{"XODBGOUT_DUMP_MAX", "0x10"}}).dumpMax, 16);
    EXPECT_EQ(Parse({{"XODBGOUT_DUMP_MAX", "0X10"}}).dumpMax, 16);
}

TEST(DbgOutConfig, SwitchesTakeTheUsualWords) {
    for (const char* on : {"1", "yes", "ON", "True"}) {
        EXPECT_TRUE(Parse({{"XODBGOUT_STDERR", on}}).standardError) << on;
        EXPECT_TRUE(Parse({{"XODBGOUT_OFF", on}}).off) << on;
    }
    for (const char* on : {"1", "yes", "ON", "True"}) {
        EXPECT_EQ(Parse({{"XODBGOUT_DEBUGGER", on}}).debugger, DebuggerOutput::kAlways) << on;
    }
    for (const char* off : {"0", "no", "Off", "FALSE"}) {
        EXPECT_EQ(Parse({{"XODBGOUT_DEBUGGER", off}}).debugger, DebuggerOutput::kNever) << off;
        EXPECT_FALSE(Parse({{"XODBGOUT_OFF", off}}).off) << off;
    }
    // An empty value counts as not set.
    EXPECT_EQ(Parse({{"XODBGOUT_DEBUGGER", ""}}).debugger, DebuggerOutput::kWhileAttached);
    EXPECT_TRUE(Parse({{"XODBGOUT_DEBUGGER", ""}}).notices.empty());
}

// Whether the library opens any output (it makes no file for a log that
// keeps nothing).
struct WritesCase {
    Variables variables;
    bool writes;
};

void PrintTo(const WritesCase& c, std::ostream* os) { *os << c.variables.size() << " settings"; }

class WritesAnythingCases : public ::testing::TestWithParam<WritesCase> {};

TEST_P(WritesAnythingCases, SilentWhenOffOrNothingCanBeWritten) {
    EXPECT_EQ(WritesAnything(Parse(GetParam().variables)), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutConfig, WritesAnythingCases,
    // By default a debugger may attach at any line: that is an output.
    ::testing::Values(WritesCase{{}, true}, WritesCase{{{"XODBGOUT_OFF", "1"}}, false},
                      WritesCase{{{"XODBGOUT_OFF", "1"}, {"XODBGOUT_FILE", "x.log"}}, false},
                      WritesCase{{{"XODBGOUT_OFF", "0"}}, true},
                      WritesCase{{{"XODBGOUT_DEBUGGER", "0"}}, false},
                      WritesCase{{{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", "x.log"}}, true},
                      WritesCase{{{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_STDERR", "1"}}, true},
                      WritesCase{{{"XODBGOUT_LEVELS", "0"}}, false},
                      WritesCase{{{"XODBGOUT_COMPONENTS", "0"}}, false}));

// One setting changed at run time, from a start where stderr and a file are
// on and only ERROR is kept.
struct ChangeCase {
    const char* name;
    const char* value;
    bool changed;
    const char* notice;
    // The settings afterwards, as text: off debugger (0 never, 1 always, 2
    // while attached) stderr file levels components dumpMax.
    const char* after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)") << "=" << (c.value ? c.value : "(null)");
}

std::string Shown(const OutputConfig& c) {
    char text[160];
    std::snprintf(text, sizeof(text), "%d %d %d [%s] %04X %04X %d", c.off, int(c.debugger),
                  c.standardError, c.filePath.c_str(), unsigned(c.levels & 0xFFFF),
                  unsigned(c.components & 0xFFFF), int(c.dumpMax));
    return text;
}

class ChangeSettings : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeSettings, ChangeOneSettingOrNothing) {
    const ChangeCase& c = GetParam();
    OutputConfig config = Parse({{"XODBGOUT_STDERR", "1"},
                                 {"XODBGOUT_FILE", "C:\\logs\\x.log"},
                                 {"XODBGOUT_LEVELS", "ERROR"},
                                 {"XODBGOUT_COMPONENTS", "BAD"}});
    ASSERT_EQ(Shown(config), "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256");
    std::string notice = "left over";
    EXPECT_EQ(ApplySetting(config, c.name, c.value, notice), c.changed);
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(Shown(config), c.after);
    // The start-up notice is still waiting to be written.
    EXPECT_EQ(config.notices,
              std::vector<std::string>{
                  "XODBGOUT_COMPONENTS[BAD] not understood; keeping every component"});
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutConfig, ChangeSettings,
    ::testing::Values(
        ChangeCase{"XODBGOUT_STDERR", "0", true, "", "0 2 0 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"xodbgout_debugger", "off", true, "", "0 0 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_DEBUGGER", "on", true, "", "0 1 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_FILE", "D:\\other.log", true, "",
                   "0 2 1 [D:\\other.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_LEVELS", "SEVERE|DATA", true, "",
                   "0 2 1 [C:\\logs\\x.log] 0011 FFFF 256"},
        ChangeCase{"XODBGOUT_COMPONENTS", "SNMP", true, "",
                   "0 2 1 [C:\\logs\\x.log] 0002 0001 256"},
        ChangeCase{"XODBGOUT_DUMP_MAX", "0x20", true, "", "0 2 1 [C:\\logs\\x.log] 0002 FFFF 32"},
        ChangeCase{"XODBGOUT_OFF", "yes", true, "", "1 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        // Null and empty give the default back.
        ChangeCase{"XODBGOUT_FILE", nullptr, true, "", "0 2 1 [] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_LEVELS", "", true, "", "0 2 1 [C:\\logs\\x.log] FFFF FFFF 256"},
        ChangeCase{"XODBGOUT_STDERR", nullptr, true, "", "0 2 0 [C:\\logs\\x.log] 0002 FFFF 256"},
        // Taken but bounded: applied, and the notice says so.
        ChangeCase{"XODBGOUT_DUMP_MAX", "70000", true,
                   "XODBGOUT_DUMP_MAX[70000] too large; showing 65536 bytes",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 65536"},
        // Refused: nothing changes.
        ChangeCase{"XODBGOUT_LEVELS", "SEVERE,LOUD", false,
                   "XODBGOUT_LEVELS[SEVERE,LOUD] not understood; the setting stays as it was",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_STDERR", "2", false,
                   "XODBGOUT_STDERR[2] not understood; the setting stays as it was",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_DUMP_MAX", "-1", false,
                   "XODBGOUT_DUMP_MAX[-1] not understood; the setting stays as it was",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"XODBGOUT_LOUDNESS", "1", false,
                   "no setting named [XODBGOUT_LOUDNESS]; nothing changed",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{"STDERR", "1", false, "no setting named [STDERR]; nothing changed",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"},
        ChangeCase{nullptr, "1", false, "no setting named []; nothing changed",
                   "0 2 1 [C:\\logs\\x.log] 0002 FFFF 256"}));

}  // namespace
