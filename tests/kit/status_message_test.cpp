// The status message reader on bytes alone: where the node name is found,
// where it ends, how it is cut at 32 bytes under a double-byte code page,
// and that it never reads past the bytes received.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "status_message.h"

using namespace xodvnt;

namespace {

std::string Datagram(const std::string& text) { return std::string("\x01\x00\x00\x00", 4) + text; }

struct Read {
    bool found;
    std::string name;
};

// The reader over exactly the given bytes, held in a block of their size so
// that a read past them would leave it.
Read ReadName(const std::string& bytes, unsigned codePage) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    block[bytes.size()] = '!';  // not part of the datagram
    char name[kNodeNameMax + 1];
    std::memset(name, 0x5A, sizeof(name));
    const bool found = ReadStatusNodeName(block.get(), bytes.size(), codePage, name);
    EXPECT_EQ(name[kNodeNameMax], '\0');
    for (size_t i = std::strlen(name); i <= kNodeNameMax; ++i) EXPECT_EQ(name[i], '\0') << i;
    return Read{found, name};
}

const std::string k31(31, 'a');
const std::string k32(32, 'b');
const std::string kHiragana = "\x82\xA0";  // one Shift-JIS character, two bytes

}  // namespace

TEST(StatusMessage, NodeNameTable) {
    struct Case {
        const char* what;
        std::string bytes;
        unsigned codePage;
        bool found;
        std::string name;
    };
    const Case cases[] = {
        {"among other fields", Datagram("STATE=\"1\";NODENAME=\"DEV-01\";MODEL=\"X\";"), 1252, true,
         "DEV-01"},
        {"first occurrence wins", Datagram("NODENAME=\"A\";NODENAME=\"B\";"), 1252, true, "A"},
        {"empty name", Datagram("NODENAME=\"\";"), 1252, true, ""},
        {"no field", Datagram("STATE=\"1\";NODE=\"DEV\";"), 1252, false, ""},
        {"case matters", Datagram("nodename=\"DEV\";"), 1252, false, ""},
        {"last field ends in a quote only", Datagram("NODENAME=\"DEV\""), 1252, true, "DEV\""},
        {"runs to the text's end", Datagram("NODENAME=\"DEV"), 1252, true, "DEV"},
        {"quote then other than semicolon", Datagram("NODENAME=\"D\"EV\";"), 1252, true, "D\"EV"},
        {"text ends at its NUL", Datagram(std::string("X\0NODENAME=\"DEV\";", 17)), 1252, false,
         ""},
        {"NUL ends the name", Datagram(std::string("NODENAME=\"DE\0V\";", 16)), 1252, true, "DE"},
        {"field in the first four bytes is not text", std::string("NODENAME=\"DEV\";"), 1252, false,
         ""},
        {"fewer than five bytes", std::string("\x01\x00\x00\x00", 4), 1252, false, ""},
        {"nothing received", std::string(), 1252, false, ""},
        {"32 bytes kept", Datagram("NODENAME=\"" + k32 + "\";"), 1252, true, k32},
        {"33 bytes cut to 32", Datagram("NODENAME=\"" + k32 + "c\";"), 1252, true, k32},
        {"long name without end cut to 32", Datagram("NODENAME=\"" + k32 + k32), 1252, true, k32},
        // Shift-JIS: a double-byte character that does not fit whole is left out.
        {"932: 30 + 2 bytes kept", Datagram("NODENAME=\"" + k31.substr(1) + kHiragana + "\";"), 932,
         true, k31.substr(1) + kHiragana},
        {"932: 31 + 2 bytes cut at 31", Datagram("NODENAME=\"" + k31 + kHiragana + "\";"), 932,
         true, k31},
        {"932: 16 characters kept",
         Datagram("NODENAME=\"" +
                  [] {
                      std::string s;
                      for (int i = 0; i < 17; ++i) s += kHiragana;
                      return s;
                  }() +
                  "\";"),
         932, true,
         [] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += kHiragana;
             return s;
         }()},
        // The same bytes under a single-byte code page are cut at 32.
        {"1252: 31 + 2 bytes cut at 32", Datagram("NODENAME=\"" + k31 + kHiragana + "\";"), 1252,
         true, k31 + "\x82"},
        // A trail byte never starts the field: 'N' (0x4E) trails 0x82 here.
        {"932: field inside a character", Datagram("\x82NODENAME=\"DEV\";"), 932, false, ""},
        {"1252: same bytes", Datagram("\x82NODENAME=\"DEV\";"), 1252, true, "DEV"},
        {"932: trail byte 0x5C is no end", Datagram("NODENAME=\"\x83\x5C\";"), 932, true,
         "\x83\x5C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadName(c.bytes, c.codePage);
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.name, c.name);
    }
}

// A datagram that fills the whole receive area has no NUL: its text ends at
// its last byte, and the reader stays inside the 256 bytes.
TEST(StatusMessage, FullDatagramEndsAtItsLastByte) {
    const std::string head = "NODENAME=\"";
    std::string text(252 - head.size() - 5, 'x');
    text += head + "DEVIC";  // the name runs into the area's end
    const std::string bytes = Datagram(text);
    ASSERT_EQ(bytes.size(), 256u);
    const Read read = ReadName(bytes, 1252);
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.name, "DEVIC");

    const StatusText whole = StatusMessageText(reinterpret_cast<const uint8_t*>(bytes.data()), 256);
    EXPECT_EQ(whole.length, 252u);
}

// A lead byte as the last byte of the text has no trail byte to take.
TEST(StatusMessage, LeadByteAtTheEndCountsAlone) {
    const Read read = ReadName(Datagram("NODENAME=\"AB\x82"), 932);
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.name, "AB\x82");
}

// Our lead-byte table agrees with the system's for the code pages it knows,
// and treats every other one as single-byte.
TEST(StatusMessage, LeadBytesAgreeWithTheSystem) {
    for (unsigned codePage : {932u, 936u, 949u, 950u, 1252u, 437u, 1250u}) {
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE("code page " + std::to_string(codePage) + " byte " + std::to_string(byte));
            EXPECT_EQ(IsLeadByte(codePage, uint8_t(byte)),
                      ::IsDBCSLeadByteEx(codePage, BYTE(byte)) != FALSE);
        }
    }
}
