// The line layout of the debug-output library, on strings.
#include "trace_line.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <ostream>
#include <string>

using namespace xodbgout;

namespace {

const LineStamp kStamp{2026, 3, 4, 5, 6, 7, 89, 1100, 1104};

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    return text;
}

struct WordCase {
    uint32_t word;
    const char* levels;
    const char* components;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << "word 0x" << std::hex << c.word; }

class TraceWordNames : public ::testing::TestWithParam<WordCase> {};

TEST_P(TraceWordNames, NamesEveryBitAndShowsUnknownBitsInHex) {
    const WordCase& c = GetParam();
    EXPECT_EQ(LevelNames(c.word), c.levels);
    EXPECT_EQ(ComponentNames(c.word), c.components);
    EXPECT_EQ(TraceLine(kStamp, "DVNET", c.word, "x\n"),
              std::string("2026-03-04 05:06:07.089 [1100/1104] DVNET ") + c.levels + " " +
                  c.components + ": x\n");
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutLine, TraceWordNames,
    ::testing::Values(
        WordCase{0x00010001, "SEVERE", "SNMP"}, WordCase{0x00020002, "ERROR", "NET"},
        WordCase{0x00040001, "INFO", "SNMP"}, WordCase{0x00080002, "CALL", "NET"},
        WordCase{0x00100002, "DATA", "NET"}, WordCase{0x00030003, "SEVERE|ERROR", "SNMP|NET"},
        WordCase{0x00200002, "0x0020", "NET"}, WordCase{0x80010004, "SEVERE|0x8000", "0x0004"},
        WordCase{0x00000000, "0x0000", "0x0000"},
        WordCase{0xFFFFFFFF, "SEVERE|ERROR|INFO|CALL|DATA|0xFFE0", "SNMP|NET|0xFFFC"}));

TEST(DbgOutLine, LayoutIsTimeIdsModuleLabelText) {
    EXPECT_EQ(
        TraceLine(kStamp, "DVNET", 0x00010001, "----- LoadLibrary[DeZaZURA.dll] Error[126] ----\n"),
        "2026-03-04 05:06:07.089 [1100/1104] DVNET SEVERE SNMP: ----- "
        "LoadLibrary[DeZaZURA.dll] Error[126] ----\n");
    const LineStamp late{1999, 12, 31, 23, 59, 59, 999, 4294967295u, 7};
    EXPECT_EQ(LabelLine(late, "M", "DUMP", "Read size = 5\n"),
              "1999-12-31 23:59:59.999 [4294967295/7] M DUMP: Read size = 5\n");
}

// How the text of a message becomes the end of exactly one line.
struct TailCase {
    const char* text;
    const char* tail;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << "text of " << std::strlen(c.text) << " chars";
}

class LineTails : public ::testing::TestWithParam<TailCase> {};

TEST_P(LineTails, OneLineBreakAtTheEndWhateverTheText) {
    EXPECT_EQ(LineTail(GetParam().text), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(DbgOutLine, LineTails,
                         ::testing::Values(TailCase{"done\n", "done\n"},      // not doubled
                                           TailCase{"done", "done\n"},        // added
                                           TailCase{"done\r\n", "done\n"},    // CR LF too
                                           TailCase{"done\n\n\n", "done\n"},  // all of them
                                           TailCase{"", "\n"}, TailCase{"\n", "\n"},
                                           TailCase{"a\nb\rc\n", "a\\nb\\rc\n"}));  // inner

TEST(DbgOutLine, ModuleNameIsKeptOnOneLineAndBounded) {
    EXPECT_EQ(LinePrefix(kStamp, nullptr), "2026-03-04 05:06:07.089 [1100/1104] -");
    EXPECT_EQ(LinePrefix(kStamp, ""), "2026-03-04 05:06:07.089 [1100/1104] -");
    EXPECT_EQ(LinePrefix(kStamp, "A\nB\tC"), "2026-03-04 05:06:07.089 [1100/1104] A?B?C");
    const std::string longName(300, 'm');
    EXPECT_EQ(LinePrefix(kStamp, longName.c_str()),
              "2026-03-04 05:06:07.089 [1100/1104] " + std::string(kMaxModuleLength, 'm'));
}

TEST(DbgOutLine, TextIsFormattedFromTheArgumentList) {
    EXPECT_EQ(Format("Port[%d] IP[%s] %c %04X %%\n", 54926, "127.0.0.1", 'z', 0xBEEFu),
              "Port[54926] IP[127.0.0.1] z BEEF %\n");
    EXPECT_EQ(Format(nullptr), "");
    EXPECT_EQ(Format(""), "");
}

TEST(DbgOutLine, LongTextIsCutAtTheLimitAndMarked) {
    const std::string exact(kMaxTextLength, 'x');
    EXPECT_EQ(Format("%s", exact.c_str()), exact);  // at the limit: whole, unmarked

    const std::string longer(kMaxTextLength + 1000, 'y');
    const std::string cut = Format("%s\n", longer.c_str());
    EXPECT_EQ(cut, std::string(kMaxTextLength, 'y') + " [cut: 4000 of 5001 characters shown]");

    const std::string line = TraceLine(kStamp, "DVNET", 0x00040002, cut);
    EXPECT_EQ(line.find('\n'), line.size() - 1);  // still one line
}

}  // namespace
