// Reading a log of XoDbgOut.dll: which lines are messages, how a dump's rows
// join their DUMP line, and how lines that are not XoDbgOut's are counted and
// skipped, in bounded memory whatever their length.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "trace_log_reader.h"

using xohost::ParseTraceLine;
using xohost::TraceLogCounts;
using xohost::TraceLogReader;
using xohost::TraceRecord;

// The replacements below pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single block asked of the heap while `g_watching` is set: a
// reader that kept a long line whole would ask for a block that size.
static std::atomic<bool> g_watching{false};
static std::atomic<std::size_t> g_largestBlock{0};

void* operator new(std::size_t size) {
    if (g_watching && size > g_largestBlock) g_largestBlock = size;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr const char kHead[] = "2026-12-22 16:42:07.123 [1100/1104] DVNET ";

// A reader over `text`, handed out `chunk` bytes at a time.
TraceLogReader ReaderOf(const std::string& text, std::size_t chunk = 7) {
    auto at = std::make_shared<std::size_t>(0);
    return TraceLogReader([text, chunk, at](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, chunk, text.size() - *at});
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return n;
    });
}

std::vector<TraceRecord> ReadAll(TraceLogReader& reader) {
    std::vector<TraceRecord> records;
    TraceRecord record;
    while (reader.Next(record)) records.push_back(record);
    return records;
}

TEST(TraceLogReader, ReadsTheFieldsOfEveryKindOfLine) {
    struct Case {
        const char* line;
        const char* time;
        unsigned long processId, threadId;
        const char* module;
        const char* level;
        const char* component;
        const char* text;
    } cases[] = {
        {"2026-12-22 16:42:07.123 [1100/1104] DVNET SEVERE SNMP: message text",
         "2026-12-22 16:42:07.123", 1100, 1104, "DVNET", "SEVERE", "SNMP", "message text"},
        // Bits without a name are written in hex, several bits joined by '|'.
        {"2026-01-02 03:04:05.006 [1/2] DVNET ERROR|0x0040 SNMP|NET: a", "2026-01-02 03:04:05.006",
         1, 2, "DVNET", "ERROR|0x0040", "SNMP|NET", "a"},
        {"2026-01-02 03:04:05.006 [4294967295/0] X 0x0000 0x0004: b", "2026-01-02 03:04:05.006",
         4294967295ul, 0, "X", "0x0000", "0x0004", "b"},
        {"2026-12-22 16:42:07.123 [1100/1104] DVNET DUMP: Read size = 5", "2026-12-22 16:42:07.123",
         1100, 1104, "DVNET", "DUMP", "", "Read size = 5"},
        {"2026-12-22 16:42:07.123 [1100/1104] DVNET NOTICE: XODBGOUT_LEVELS[x] not understood",
         "2026-12-22 16:42:07.123", 1100, 1104, "DVNET", "NOTICE", "",
         "XODBGOUT_LEVELS[x] not understood"},
        // An empty text leaves ": ", or ":" once trailing blanks were trimmed.
        {"2026-12-22 16:42:07.123 [1/1] DVNET CALL NET: ", "2026-12-22 16:42:07.123", 1, 1, "DVNET",
         "CALL", "NET", ""},
        {"2026-12-22 16:42:07.123 [1/1] DVNET CALL NET:", "2026-12-22 16:42:07.123", 1, 1, "DVNET",
         "CALL", "NET", ""},
        // The text is the rest of the line, whatever it holds.
        {"2026-12-22 16:42:07.123 [1/1] DVNET CALL NET: \tIP Mask: \t255.0.0.0 [x]: y",
         "2026-12-22 16:42:07.123", 1, 1, "DVNET", "CALL", "NET", "\tIP Mask: \t255.0.0.0 [x]: y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TraceRecord record;
        ASSERT_TRUE(ParseTraceLine(c.line, record));
        EXPECT_EQ(record.time, c.time);
        EXPECT_EQ(record.processId, c.processId);
        EXPECT_EQ(record.threadId, c.threadId);
        EXPECT_EQ(record.module, c.module);
        EXPECT_EQ(record.level, c.level);
        EXPECT_EQ(record.component, c.component);
        EXPECT_EQ(record.text, c.text);
    }
}

TEST(TraceLogReader, RefusesLinesThatAreNotXoDbgOuts) {
    const std::string module65(65, 'M');
    const std::string cases[] = {
        "",
        "garbage",
        "  0000  48 65",                                                 // a row is no line
        "2026-12-2x 16:42:07.123 [1100/1104] DVNET CALL NET: t",         // a letter in the date
        "2026-12-22 16:42:07,123 [1100/1104] DVNET CALL NET: t",         // ',' for '.'
        "2026-12-22 16:42:07.123 1100/1104 DVNET CALL NET: t",           // no brackets
        "2026-12-22 16:42:07.123 [11a0/1104] DVNET CALL NET: t",         // not a number
        "2026-12-22 16:42:07.123 [/1104] DVNET CALL NET: t",             // no process id
        "2026-12-22 16:42:07.123 [4294967296/1] DVNET CALL NET: t",      // over 32 bits
        "2026-12-22 16:42:07.123 [00000000001/1] DVNET CALL NET: t",     // eleven digits
        "2026-12-22 16:42:07.123 [1100/1104]  CALL NET: t",              // no module
        "2026-12-22 16:42:07.123 [1/2] " + module65 + " CALL NET: t",    // a module XoDbgOut cuts
        "2026-12-22 16:42:07.123 [1100/1104] DVNET WARN NET: t",         // no such level
        "2026-12-22 16:42:07.123 [1100/1104] DVNET call net: t",         // names are upper case
        "2026-12-22 16:42:07.123 [1100/1104] DVNET CALL DISK: t",        // no such component
        "2026-12-22 16:42:07.123 [1100/1104] DVNET 0x004 NET: t",        // three hex digits
        "2026-12-22 16:42:07.123 [1100/1104] DVNET CALL| NET: t",        // an empty part
        "2026-12-22 16:42:07.123 [1100/1104] DVNET DUMP NET: t",         // DUMP has no component
        "2026-12-22 16:42:07.123 [1100/1104] DVNET CALL NET x",          // no colon
        "2026-12-22 16:42:07.123 [1100/1104] DVNET CALL NET:t",          // no blank after it
        "2026-12-22 16:42:07.123 [1100/1104] DVNET CALL NET SNMP: t",    // three words
        "2026-12-22 16:42:07.123 [1100/1104] DVNET",                     // cut after the module
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        TraceRecord record;
        record.text = "untouched";
        EXPECT_FALSE(ParseTraceLine(line, record));
        EXPECT_EQ(record.text, "untouched");
    }
}

TEST(TraceLogReader, JoinsRowsToTheirDumpAndCountsEveryLine) {
    const std::string log = std::string(kHead) + "CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\r\n" +
                            kHead + "DUMP: Read size = 20\r\n" +
                            "  0000  48 65 6C 6C 6F 00 01 02  03 04 05 06 07 08 09 0A  Hello...........\r\n" +
                            "  0010  41 42 43 44                                       ABCD\r\n" +
                            kHead + "DUMP: Send size = 0\n" +  // an empty transfer: no rows
                            kHead + "INFO NET: last, no line break at the end";
    for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(1 << 20)}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TraceLogReader reader = ReaderOf(log, chunk);
        const std::vector<TraceRecord> records = ReadAll(reader);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].text, "XoNet:: OpenDevice IP[127.0.0.1]");
        EXPECT_TRUE(records[0].rows.empty());
        EXPECT_EQ(records[1].text, "Read size = 20");
        EXPECT_EQ(records[1].rows,
                  (std::vector<std::string>{
                      "  0000  48 65 6C 6C 6F 00 01 02  03 04 05 06 07 08 09 0A  Hello...........",
                      "  0010  41 42 43 44                                       ABCD"}));
        EXPECT_EQ(records[2].text, "Send size = 0");
        EXPECT_TRUE(records[2].rows.empty());
        EXPECT_EQ(records[3].text, "last, no line break at the end");
        const TraceLogCounts& counts = reader.counts();
        EXPECT_EQ(counts.lines, 6u);
        EXPECT_EQ(counts.messages, 4u);
        EXPECT_EQ(counts.dumps, 2u);
        EXPECT_EQ(counts.malformed, 0u);
        EXPECT_EQ(counts.firstMalformedLine, 0u);
    }
}

TEST(TraceLogReader, SkipsAndCountsWhatIsNotXoDbgOuts) {
    const std::string nul("with a \0 inside", 15);
    const std::string log = std::string("  0000  41  A\n") +         // 1: a row before any dump
                            kHead + "CALL NET: first\n" +             // 2
                            "  0000  41  A\n" +                       // 3: a row under a non-dump
                            kHead + "DUMP: Read size = 1\n" +         // 4
                            "</script><img src=x onerror=alert(1)>\n" +  // 5: breaks the dump
                            "  0000  41  A\n" +                       // 6: no longer its row
                            std::string(kHead) + "CALL NET: " + nul + "\n" +  // 7
                            "\n" +                                    // 8
                            kHead + "ERROR NET: last\n";              // 9
    TraceLogReader reader = ReaderOf(log);
    const std::vector<TraceRecord> records = ReadAll(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "first");
    EXPECT_EQ(records[1].text, "Read size = 1");
    EXPECT_TRUE(records[1].rows.empty());
    EXPECT_EQ(records[2].text, "last");
    const TraceLogCounts& counts = reader.counts();
    EXPECT_EQ(counts.lines, 9u);
    EXPECT_EQ(counts.messages, 3u);
    EXPECT_EQ(counts.dumps, 1u);
    EXPECT_EQ(counts.malformed, 6u);
    EXPECT_EQ(counts.firstMalformedLine, 1u);
}

TEST(TraceLogReader, KeepsNoMoreRowsThanADumpCanHave) {
    std::string log = std::string(kHead) + "DUMP: UDP Receive size = 65536\n";
    for (std::size_t i = 0; i < xohost::kMaxDumpRows + 3; ++i) log += "  0000  41  A\n";
    log += std::string(kHead) + "CALL NET: after\n";
    TraceLogReader reader = ReaderOf(log, 4096);
    const std::vector<TraceRecord> records = ReadAll(reader);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rows.size(), xohost::kMaxDumpRows);
    EXPECT_EQ(records[1].text, "after");
    EXPECT_EQ(reader.counts().malformed, 3u);
    EXPECT_EQ(reader.counts().firstMalformedLine, xohost::kMaxDumpRows + 2);
}

// The longest line XoDbgOut writes is read whole; one byte more is skipped,
// and the line after it is read as it stands.
TEST(TraceLogReader, SkipsALineLongerThanAnyXoDbgOutWrites) {
    const std::string head = std::string(kHead) + "CALL NET: ";
    const std::string longest = head + std::string(xohost::kMaxTraceLineLength - head.size(), 'x');
    const std::string log = longest + "\n" + longest + "y\n" + kHead + "INFO NET: next\n";
    TraceLogReader reader = ReaderOf(log, 1000);
    const std::vector<TraceRecord> records = ReadAll(reader);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text.size(), xohost::kMaxTraceLineLength - head.size());
    EXPECT_EQ(records[1].text, "next");
    EXPECT_EQ(reader.counts().malformed, 1u);
    EXPECT_EQ(reader.counts().firstMalformedLine, 2u);
}

// 128 MiB without a line break, as a damaged or hostile log may hold: the
// reader never asks the heap for more than a line's worth.
TEST(TraceLogReader, AHugeLineTakesBoundedMemory) {
    constexpr std::size_t kHuge = std::size_t(128) << 20;
    const std::string tail = std::string("\n") + kHead + "INFO NET: after the huge line\n";
    std::size_t sent = 0;
    TraceLogReader reader([&](char* buffer, std::size_t size) -> std::size_t {
        if (sent < kHuge) {
            const std::size_t n = std::min(size, kHuge - sent);
            std::memset(buffer, 'x', n);
            sent += n;
            return n;
        }
        const std::size_t at = sent - kHuge;
        const std::size_t n = std::min(size, tail.size() - at);
        std::memcpy(buffer, tail.data() + at, n);
        sent += n;
        return n;
    });
    g_largestBlock = 0;
    g_watching = true;
    TraceRecord record;
    const bool got = reader.Next(record);
    g_watching = false;
    ASSERT_TRUE(got);
    EXPECT_EQ(record.text, "after the huge line");
    EXPECT_EQ(reader.counts().malformed, 1u);
    // The watch sees the block that holds the line's kept part, and no larger one.
    EXPECT_GE(g_largestBlock.load(), xohost::kMaxTraceLineLength);
    EXPECT_LE(g_largestBlock.load(), std::size_t(256) << 10);
}

}  // namespace
