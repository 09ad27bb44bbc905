// The credentials file's parser on text: a good file's entries and how an
// agent finds its own, and each kind of fault said with its line, never with
// a secret's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credentials_file.h"
#include "dezazura.h"

using dezazura::AuthProtocol;
using dezazura::Credentials;
using dezazura::CredentialsFault;
using dezazura::DeviceCredentials;

namespace {

const std::string kBlob = "dpapi:AQIDBA==";  // the bytes 01 02 03 04

std::string V3(const std::string& extra = "") {
    return "version=3\nuser=privSha256\nauth=SHA-256\npriv=AES\nauthPassphrase=" + kBlob +
           "\nprivPassphrase=" + kBlob + "\n" + extra;
}

uint32_t Ip(int a, int b, int c, int d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d); }

}  // namespace

TEST(CredentialsFile, GoodFileGivesEachAgentItsEntry) {
    // One text mixes what must be accepted: CRLF and bare LF endings, both comment marks, blank
    // lines, spaces around a key and its value, and sections with and without a port.
    const std::string text =
        "; written by xodvnt-host snmp-credentials\r\n"
        "[default]\r\nversion=2c\r\ncommunity=site-wide\r\n\r\n"
        "# the switch\n[192.0.2.7]\n" + V3() +
        "[192.0.2.7:1161]\n  version = 2c \ncommunity=on-another-port\n"
        "[192.0.2.8:161]\n" + V3();
    Credentials c;
    std::vector<CredentialsFault> faults;
    ASSERT_TRUE(dezazura::ParseCredentials(text, c, faults));
    EXPECT_TRUE(faults.empty());
    const DeviceCredentials* e = c.Find(Ip(192, 0, 2, 7), 161);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->v3);
    EXPECT_EQ(e->user, "privSha256");
    EXPECT_EQ(e->auth, AuthProtocol::kSha256);
    // The parser only undoes the base64; the entry holds the blob's bytes as they stood in the
    // file, still not a passphrase.
    EXPECT_EQ(e->authSecret, (std::vector<uint8_t>{1, 2, 3, 4}));
    e = c.Find(Ip(192, 0, 2, 7), 1161);  // the address and port before the address
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->v3);
    EXPECT_EQ(e->community, "on-another-port");
    e = c.Find(Ip(192, 0, 2, 8), 162);  // an entry with a port is for that port only
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->community, "site-wide");
    // The entry for port 161 was read, so the [default] answer for port 162 came from the port and
    // not from a lost section.
    EXPECT_TRUE(c.Find(Ip(192, 0, 2, 8), 161)->v3);
    // Without [default], an agent without an entry has none.
    Credentials bare;
    ASSERT_TRUE(dezazura::ParseCredentials("[10.0.0.1]\n" + V3(), bare, faults));
    EXPECT_EQ(bare.Find(Ip(10, 0, 0, 2), 161), nullptr);
}

namespace {

struct FaultCase {
    const char* name;
    std::string text;
    // Counted from 1. A fault of the whole file (too large, a NUL byte) has 0, and a missing key
    // is put on its section's header line.
    std::size_t line;
    std::string says;  // the start of the fault's text
};
// gtest finds this by argument-dependent lookup, so it has to stay in FaultCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class CredentialsFaults : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(CredentialsFaults, FileIsRefusedWithTheLineAndWhy) {
    const FaultCase& c = GetParam();
    Credentials out;
    out.hasDefault = true;  // untouched on failure
    std::vector<CredentialsFault> faults;
    EXPECT_FALSE(dezazura::ParseCredentials(c.text, out, faults));
    // Stops here on an empty list, as faults[0] is read next.
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0].line, c.line);
    // Only the start is compared, so the rest of a message may be reworded. A text shorter than
    // c.says is a plain mismatch, and the whole text is printed.
    EXPECT_EQ(faults[0].text.substr(0, c.says.size()), c.says) << faults[0].text;
    EXPECT_TRUE(out.hasDefault);
    for (const CredentialsFault& f : faults) {
        EXPECT_EQ(f.text.find("plain-secret"), std::string::npos) << "a fault must not repeat a secret";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CredentialsFile, CredentialsFaults,
    ::testing::Values(
        FaultCase{"KeyBeforeAnySection", "version=3\n", 1, "\"version\" before any section"},
        FaultCase{"NotAnIniLine", "[default]\nversion 2c\n", 2, "not a section header"},
        FaultCase{"UnclosedSection", "[default\nversion=2c\n", 1, "a section header is"},
        FaultCase{"SectionNotAnAddress", "[switch-1]\nversion=2c\ncommunity=x\n", 1, "section [switch-1]"},
        FaultCase{"AddressOutOfRange", "[192.0.2.300]\nversion=2c\ncommunity=x\n", 1, "section [192.0.2.300]"},
        FaultCase{"PortZero", "[192.0.2.3:0]\nversion=2c\ncommunity=x\n", 1, "section [192.0.2.3:0]"},
        FaultCase{"SectionTwice", "[192.0.2.3]\nversion=2c\ncommunity=x\n[192.0.2.3]\nversion=2c\ncommunity=y\n", 4,
                  "section [192.0.2.3] given twice"},
        FaultCase{"KeyTwice", "[default]\nversion=2c\ncommunity=x\ncommunity=y\n", 4, "\"community\" given twice"},
        FaultCase{"NoVersion", "[default]\ncommunity=x\n", 1, "[default] has no version="},
        FaultCase{"VersionOne", "[default]\nversion=1\ncommunity=x\n", 2, "version is 2c or 3"},
        FaultCase{"V2cWithoutCommunity", "[default]\nversion=2c\n", 1, "[default] is version 2c without community="},
        FaultCase{"CommunityTooLong", "[default]\nversion=2c\ncommunity=" + std::string(256, 'c') + "\n", 3,
                  "community is 1 to 255"},
        FaultCase{"UnknownKey", "[default]\nversion=2c\ncommunity=x\ncolour=blue\n", 4, "\"colour\" is not a setting"},
        FaultCase{"V3KeyInV2cEntry", "[default]\nversion=2c\ncommunity=x\nuser=u\n", 4, "\"user\" is not a setting"},
        FaultCase{"AuthNoPriv", "[default]\nversion=3\nuser=u\nauth=SHA\nauthPassphrase=" + kBlob + "\n", 1,
                  "[default] is version 3 without priv=: only authPriv"},
        FaultCase{"NoAuthNoPriv", "[default]\nversion=3\nuser=u\n", 1, "[default] is version 3 without auth=: only authPriv"},
        FaultCase{"PrivDes", "[default]\n" + V3().replace(V3().find("priv=AES"), 8, "priv=DES"), 5, "priv is AES"},
        FaultCase{"UnknownAuth", "[default]\n" + V3().replace(V3().find("SHA-256"), 7, "MD5"), 4, "auth is SHA, SHA-256"},
        FaultCase{"SecretInPlainText",
                  "[default]\n" + V3().replace(V3().find(kBlob), kBlob.size(), "plain-secret"), 6,
                  "authPassphrase is not dpapi:<base64>"},
        FaultCase{"BadBase64", "[default]\n" + V3().replace(V3().find(kBlob), kBlob.size(), "dpapi:AQID*A=="), 6,
                  "authPassphrase is not valid base64"},
        FaultCase{"Base64WithoutPadding", "[default]\n" + V3().replace(V3().find(kBlob), kBlob.size(), "dpapi:AQIDBA"),
                  6, "authPassphrase is not valid base64"},
        FaultCase{"EmptySecret", "[default]\n" + V3().replace(V3().find(kBlob), kBlob.size(), "dpapi:"), 6,
                  "authPassphrase is not valid base64"},
        FaultCase{"HugeSecret",
                  "[default]\n" + V3().replace(V3().find(kBlob), kBlob.size(), "dpapi:" + std::string(4000, 'A')), 6,
                  "authPassphrase is longer"},
        FaultCase{"UserTooLong", "[default]\n" + V3().replace(V3().find("privSha256"), 10, std::string(33, 'u')), 3,
                  "user is 1 to 32"},
        FaultCase{"HugeLine", "[default]\nversion=2c\ncommunity=" + std::string(5000, 'c') + "\n", 3,
                  "line longer than 4096"},
        FaultCase{"HugeFile", std::string(300 * 1024, ';'), 0, "the file is larger than 256 KiB"},
        FaultCase{"NulByte", std::string("[default]\nversion=2c\ncommunity=a\0b\n", 34), 0, "the file holds a NUL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialsFile, EveryFaultIsSaidNotOnlyTheFirst) {
    Credentials out;
    std::vector<CredentialsFault> faults;
    EXPECT_FALSE(dezazura::ParseCredentials("[default]\nversion=9\n[192.0.2.1]\nversion=2c\ncommunity=\nx\n", out, faults));
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].line, 6u);  // read as it comes
    EXPECT_EQ(faults[1].line, 2u);  // then each entry checked
    EXPECT_EQ(faults[2].line, 5u);
}

TEST(CredentialsFile, Base64BothWays) {
    // Lengths 0 to 3 cover each padding: none, two, one, none. The bytes fb ff bf split into the
    // six-bit values 62, 63, 62, 63, which are the two symbols outside letters and digits.
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {{{}, ""}, {{0x66}, "Zg=="}, {{0x66, 0x6f}, "Zm8="}, {{0x66, 0x6f, 0x6f}, "Zm9v"},
                 {{0xfb, 0xff, 0xbf}, "+/+/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dezazura::EncodeBase64(c.bytes.data(), c.bytes.size()), c.text);
        std::vector<uint8_t> back;
        // The one case that does not go both ways: no bytes encode to "", but "" is refused on
        // decoding, as the EmptySecret case above needs.
        if (c.bytes.empty()) {
            EXPECT_FALSE(dezazura::DecodeBase64(c.text, back));
        } else {
            ASSERT_TRUE(dezazura::DecodeBase64(c.text, back));
            EXPECT_EQ(back, c.bytes);
        }
    }
    // A marker value: a refused text must leave the caller's vector as it was.
    std::vector<uint8_t> out{9};
    // Besides wrong lengths, misplaced padding and white space, this holds "Zh==" and "Zm9=",
    // whose last symbol has non-zero bits that no byte uses. Accepting them would give one value
    // several spellings.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm9v\n", "Zm 9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(dezazura::DecodeBase64(bad, out));
        EXPECT_EQ(out, std::vector<uint8_t>{9});
    }
}

// Every Load result has words of its own, and none is the catch-all.
TEST(DeZaZURAResults, EveryNegativeResultHasItsOwnText) {
    std::vector<std::string> seen;
    // Walks the codes as one unbroken range, so a number in it without a text of its own fails
    // here.
    for (int32_t r = DZ_LOAD_V3_SELF_TEST; r <= DZ_LOAD_TIMEOUT; ++r) {
        SCOPED_TRACE(r);
        // Copied to a string so that the comparisons below are of characters, not of pointers.
        const std::string text = dezazura_load_result_text(r);
        EXPECT_NE(text, "the SNMP exchange failed");
        // Comparing with the earlier texts only still covers each pair once.
        for (const std::string& other : seen) EXPECT_NE(text, other);
        seen.push_back(text);
    }
    EXPECT_NE(std::string(dezazura_load_result_text(DZ_LOAD_TIMEOUT)).find("or (SNMPv3) a wrong privacy passphrase"),
              std::string::npos);
    // A code outside the range above gets the general text rather than null.
    EXPECT_STREQ(dezazura_load_result_text(-13), "the SNMP exchange failed");
}
