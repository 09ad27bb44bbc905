// The rows of a dump, on strings.
#include "hex_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using xodbgout::AppendHexDump;

namespace {

std::string Dump(const void* data, int32_t length, int32_t cap) {
    std::string out;
    AppendHexDump(out, data, length, cap);
    return out;
}

std::vector<unsigned char> Counting(int count, int first = 0) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(first + i));
    return bytes;
}

TEST(DbgOutDump, SixteenBytesPerRowWithHexAndPrintableText) {
    const char text[] =
        "Hello, XODVNT!\x01\x7f"
        "ab";  // 18 bytes
    EXPECT_EQ(Dump(text, 18, 256),
              "  0000  48 65 6C 6C 6F 2C 20 58  4F 44 56 4E 54 21 01 7F  Hello, XODVNT!..\n"
              "  0010  61 62                                             ab\n");
}

TEST(DbgOutDump, NonPrintableBytesShowAsDots) {
    const std::vector<unsigned char> bytes = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x0A};
    EXPECT_EQ(Dump(bytes.data(), 8, 256),
              "  0000  00 1F 20 7E 7F 80 FF 0A                           .. ~....\n");
}

TEST(DbgOutDump, RowsCoverEveryByteUpToTheCap) {
    const std::vector<unsigned char> bytes = Counting(48, 0x30);
    EXPECT_EQ(Dump(bytes.data(), 48, 256),
              "  0000  30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\n"
              "  0010  40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO\n"
              "  0020  50 51 52 53 54 55 56 57  58 59 5A 5B 5C 5D 5E 5F  PQRSTUVWXYZ[\\]^_\n");
}

// What the cap leaves of a dump.
struct CapCase {
    int32_t length;
    int32_t cap;
    int rows;             // full or partial rows written
    const char* omitted;  // the closing line, or "" when nothing was left out
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.length << " bytes, cap " << c.cap; }

class DumpCaps : public ::testing::TestWithParam<CapCase> {};

TEST_P(DumpCaps, ShowsAtMostTheCapAndSaysWhatWasLeftOut) {
    const CapCase& c = GetParam();
    const std::vector<unsigned char> bytes = Counting(c.length);
    const std::string out = Dump(bytes.data(), c.length, c.cap);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    const bool cut = *c.omitted != '\0';
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.rows + (cut ? 1 : 0)));
    for (int i = 0; i < c.rows; ++i) {
        char offset[16];
        std::snprintf(offset, sizeof(offset), "  %04X  ", i * 16);
        EXPECT_EQ(lines[i].substr(0, 8), offset);
    }
    if (cut) {
        EXPECT_EQ(lines.back(), c.omitted);
    }
    // The last byte shown is the last one the cap allows.
    if (c.rows > 0) {
        const int shown = c.length < c.cap ? c.length : c.cap;
        char last[4];
        std::snprintf(last, sizeof(last), "%02X", (shown - 1) & 0xFF);
        const std::string& row = lines[c.rows - 1];
        const int column = (shown - 1) % 16;
        EXPECT_EQ(row.substr(8 + column * 3 + (column >= 8 ? 1 : 0), 2), last);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DbgOutDump, DumpCaps,
    ::testing::Values(CapCase{256, 256, 16, ""},
                      CapCase{257, 256, 16, "  ... 1 of 257 bytes not shown"},
                      CapCase{1000, 256, 16, "  ... 744 of 1000 bytes not shown"},
                      CapCase{100, 20, 2, "  ... 80 of 100 bytes not shown"},
                      CapCase{100, 0, 0, "  ... 100 of 100 bytes not shown"},
                      CapCase{15, 256, 1, ""}, CapCase{17, 256, 2, ""},
                      CapCase{70000, 65536, 4096, "  ... 4464 of 70000 bytes not shown"}));

TEST(DbgOutDump, NoDataAndBadLengthsReadNothing) {
    const unsigned char byte = 0x41;
    EXPECT_EQ(Dump(&byte, 0, 256), "");
    EXPECT_EQ(Dump(nullptr, 0, 256), "");
    EXPECT_EQ(Dump(nullptr, 16, 256), "  (no data: null address, length 16)\n");
    EXPECT_EQ(Dump(&byte, -5, 256), "  (no data: length -5)\n");
    EXPECT_EQ(Dump(nullptr, INT32_MIN, 256), "  (no data: length -2147483648)\n");
}

TEST(DbgOutDump, RowsAreAppendedAfterWhatIsThere) {
    std::string out = "header\n";
    const unsigned char byte = 0x41;
    AppendHexDump(out, &byte, 1, 256);
    EXPECT_EQ(out, "header\n  0000  41                                                A\n");
}

}  // namespace
