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

// Widths and precisions a host may pass, however large: the text is what the
// C library would write, cut at the limit, with the full length in the mark,
// and formatting it takes bounded memory and stack.
TEST(DbgOutLine, HugeWidthsAndPrecisionsAreCutAtTheLimit) {
    const std::string spaces(kMaxTextLength, ' ');
    const std::string zeros(kMaxTextLength, '0');
    auto cut = [](const std::string& shown, const char* full) {
        return shown + " [cut: 4000 of " + full + " characters shown]";
    };
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"width", Format("%3000000d", 1), cut(spaces, "3000000")},
        {"hex width", Format("%100000000x", 0xABu), cut(spaces, "100000000")},
        {"precision", Format("%.100000000d", 1), cut(zeros, "100000000")},
        {"star width", Format("%*d", 1 << 30, 1), cut(spaces, "1073741824")},
        {"negative star width", Format("%*d|", -(1 << 30), 7),
         cut("7" + std::string(kMaxTextLength - 1, ' '), "1073741825")},
        {"width after text", Format("ab%5000dcd", 9), cut("ab" + std::string(3998, ' '), "5004")},
        {"width and precision", Format("%9000.6000d", 5),  // 3000 pads, then 5999 zeros and 5
         cut(std::string(3000, ' ') + std::string(1000, '0'), "9000")},
        {"zero padding keeps the sign first", Format("%0100000d", -5),
         cut("-" + std::string(kMaxTextLength - 1, '0'), "100000")},
        {"float precision", Format("%.100000f", 1.5),
         cut("1.5" + std::string(kMaxTextLength - 3, '0'), "100002")},
        {"string precision bounds the read", Format("[%.100000000s]", "abc"), "[abc]"},
        {"ordinary widths stay whole", Format("%5d|%-4s|%08.3f|%lld|%I64x", 42, "ab", 3.14159,
                                              -1234567890123ll, 0xFEDCBA9876ull),
         "   42|ab  |0003.142|-1234567890123|fedcba9876"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

// A conversion that would write through the host's pointer, or one nobody
// knows, is not formatted at all.
TEST(DbgOutLine, WritingAndUnknownConversionsAreRefused) {
    int written = 17;
    EXPECT_EQ(Format("ab%n", &written), "[text could not be formatted]");
    EXPECT_EQ(written, 17);
    EXPECT_EQ(Format("%y", 1), "[text could not be formatted]");
    EXPECT_EQ(Format("trailing %"), "[text could not be formatted]");
}

}  // namespace

// The line a log file opens with names the program by its file name alone:
// no folder (it may hold a user's name) and nothing after it.
TEST(DbgOutLine, ProgramNoticeNamesTheExecutableFileOnly) {
    const struct {
        const char* path;
        const char* notice;
    } cases[] = {
        {"C:\\Program Files\\Acme\\host.exe", "program host.exe"},
        {"Z:\\tmp\\build/win64/tests/x.exe", "program x.exe"},
        {"\\\\server\\share\\tool v2.exe", "program tool v2.exe"},
        {"plain.exe", "program plain.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProgramNotice(c.path), c.notice);
    }
    EXPECT_EQ(LabelLine(kStamp, "DVNET", "NOTICE", ProgramNotice("C:\\a\\host.exe")),
              "2026-03-04 05:06:07.089 [1100/1104] DVNET NOTICE: program host.exe\n");
}
