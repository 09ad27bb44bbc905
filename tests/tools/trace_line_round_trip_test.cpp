// What XoDbgOut.dll writes, the host tool reads back as it was written: every
// level and component bit, bits without a name, and the fixed labels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trace_line.h"
#include "trace_line_format.h"
#include "trace_log_reader.h"

namespace {

// ReadBack compares against these values as literals, so a change here needs the same change
// there.
const xodbgout::LineStamp kStamp{2026, 12, 22, 16, 42, 7, 123, 1100, 1104};

// The written line without its line break, parsed back.
xohost::TraceRecord ReadBack(const std::string& written) {
    // The checks below are EXPECT and not ASSERT, because a fatal assertion can only be used in a
    // function that returns void. After a failed parse the field checks therefore still run and
    // report as well.
    xohost::TraceRecord record;
    EXPECT_EQ(written.back(), '\n');
    EXPECT_TRUE(xohost::ParseTraceLine(written.substr(0, written.size() - 1), record)) << written;
    EXPECT_EQ(record.time, "2026-12-22 16:42:07.123");
    EXPECT_EQ(record.processId, 1100u);
    EXPECT_EQ(record.threadId, 1104u);
    EXPECT_EQ(record.module, "DVNET");
    return record;
}

TEST(TraceLineFormat, TheReaderReadsWhatTheWriterWrites) {
    std::vector<uint32_t> words;
    for (const auto& level : xo_trace_line::kLevelBits) {
        for (const auto& component : xo_trace_line::kComponentBits) {
            // The level bits sit in the upper 16 bits of the word and the component bits in the
            // lower 16, so each pass pairs one level with one component.
            words.push_back(level.bit << 16 | component.bit);
        }
    }
    // The upper half 0x0041 is SEVERE plus a bit without a name; the lower half 0x0003 is SNMP and
    // NET together.
    words.push_back(0x00410003u);  // SEVERE|0x0040 SNMP|NET
    words.push_back(0x00000100u);  // 0x0000 0x0100
    for (const uint32_t word : words) {
        SCOPED_TRACE(word);
        // The text holds a colon of its own, which must stay in the text and not be taken for the
        // end of the label. Its line break must come back neither doubled nor as part of the text.
        const xohost::TraceRecord record =
            ReadBack(xodbgout::TraceLine(kStamp, "DVNET", word, "a text: Sock[5]\n"));
        EXPECT_EQ(record.level, xodbgout::LevelNames(word));
        EXPECT_EQ(record.component, xodbgout::ComponentNames(word));
        EXPECT_EQ(record.text, "a text: Sock[5]");
        // The shift binds tighter than the mask: 0x00410003 gives 0x0041, whose bit 0x0008 is
        // clear, so that word is no call.
        EXPECT_EQ(xohost::IsCallLevel(record.level), (word >> 16 & 0x0008u) != 0);
        EXPECT_FALSE(record.IsDump());
    }
    // Each level bit ranks where it stands, the most serious first.
    for (int rank = 0; rank < int(std::size(xo_trace_line::kLevelBits)); ++rank) {
        SCOPED_TRACE(rank);
        // The component is the same for each rank, since only the level decides it.
        const uint32_t word = xo_trace_line::kLevelBits[rank].bit << 16 | 0x0002u;
        EXPECT_EQ(xohost::LevelRank(ReadBack(xodbgout::TraceLine(kStamp, "DVNET", word, "t\n")).level),
                  rank);
        EXPECT_EQ(xohost::RankName(rank), xo_trace_line::kLevelBits[rank].name);
    }
}

TEST(TraceLineFormat, TheReaderReadsTheFixedLabels) {
    const xohost::TraceRecord dump =
        ReadBack(xodbgout::LabelLine(kStamp, "DVNET", xo_trace_line::kDumpLabel, "Read size = 5\n"));
    EXPECT_TRUE(dump.IsDump());
    EXPECT_EQ(dump.component, "");
    EXPECT_EQ(dump.text, "Read size = 5");
    // The notice is given a full path, but only the file name host.exe may reach the log.
    const xohost::TraceRecord notice = ReadBack(xodbgout::LabelLine(
        kStamp, "DVNET", xo_trace_line::kNoticeLabel, xodbgout::ProgramNotice("C:\\a\\host.exe")));
    EXPECT_EQ(notice.level, xo_trace_line::kNoticeLabel);
    EXPECT_EQ(notice.text, std::string(xo_trace_line::kProgramNotice) + "host.exe");
    // The two labels take the two ranks just below kUnnamedRank, the dump before the notice.
    EXPECT_EQ(xohost::LevelRank(dump.level), xohost::kUnnamedRank - 2);
    EXPECT_EQ(xohost::LevelRank(notice.level), xohost::kUnnamedRank - 1);
}

}  // namespace
