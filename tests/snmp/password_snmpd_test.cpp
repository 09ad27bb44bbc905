// Password verification end to end against Debian's snmpd (the snmpd
// fixture), whose pass_persist script plays the device's password objects
// as <tests>\snmpd\store\device-scheme and device-password say. Both
// schemes, a device without the version object, an unknown version, and the
// device's challenge rules, with no secret in either debug output.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "host_library.h"
#include "password_test_support.h"

#ifndef XO_SNMPD_PORT
#error "XO_SNMPD_PORT: the port the snmpd fixture listens on"
#endif

namespace {

const std::string kAgent = "127.0.0.1:" + std::to_string(XO_SNMPD_PORT);
constexpr char kTracedHost[] = "password-real";
constexpr char kLoggedHost[] = "password-real-file";
constexpr char kPassword[] = "C0rrect-h0rse";
constexpr int32_t kWrongValue = 10;  // snmpd's answer to the script's "wrong-value"

std::string StorePath(const char* name) { return xotest::ProgramFolder() + "snmpd\\store\\" + name; }

void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream out(StorePath(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << StorePath(name);
}

// The device's password setting for one test; gone again afterwards, so
// that the subtree has no password objects for the other tests.
class PasswordSnmpd : public ::testing::Test {
protected:
    void Device(const char* scheme, const std::string& password) {
        WriteFile("device-password", password);
        WriteFile("device-scheme", scheme);
    }
    ~PasswordSnmpd() override {
        ::DeleteFileA(StorePath("device-scheme").c_str());
        ::DeleteFileA(StorePath("device-password").c_str());
    }
};

TEST_F(PasswordSnmpd, BothSchemesVerifyOnlyTheDevicesPassword) {
    struct Case {
        const char* name;
        const char* scheme;
        const char* given;
        int32_t result;
        int linesScheme;  // 0, 1, or -1: no version object
    };
    const Case cases[] = {
        {"scheme 0, right", "0", kPassword, 0, 0},
        {"scheme 0, wrong", "0", "c0rrect-h0rse", kWrongValue, 0},
        {"scheme 1, right", "1", kPassword, 0, 1},
        {"scheme 1, wrong", "1", "C0rrect-h0rsf", kWrongValue, 1},
        {"scheme 1, none given", "1", nullptr, kWrongValue, 1},
        {"no version object, right", "none", kPassword, 0, -1},
        {"no version object, wrong", "none", "", kWrongValue, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device(c.scheme, kPassword);
        const xotest::VerifyRun run = xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, c.given);
        EXPECT_EQ(run.result, c.result);
        const std::size_t length = c.given != nullptr ? std::string(c.given).size() : 0;
        EXPECT_EQ(run.lines, c.result == 0 ? xotest::VerifiedLines(kAgent, c.linesScheme, length)
                                           : xotest::RefusedLines(kAgent, c.linesScheme, length, c.result));
    }
}

TEST_F(PasswordSnmpd, EmptyPasswordUnderScheme1) {
    Device("1", "");
    EXPECT_EQ(xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, nullptr).result, 0);
    EXPECT_EQ(xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, "").result, 0);
    EXPECT_EQ(xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, "x").result, kWrongValue);
}

TEST_F(PasswordSnmpd, UnknownVersionGives108) {
    Device("7", kPassword);
    const xotest::VerifyRun run = xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, kPassword);
    EXPECT_EQ(run.result, 108);
    EXPECT_EQ(run.lines, (std::vector<xotest::TraceLine>{
                             {0x00040001, "VerifySnmpPassword:: IP[" + kAgent + "]\n"},
                             {0x00040001, "VerifySnmpPassword:: Password Version[7]\n"},
                             {0x00010001, "VerifySnmpPassword:: Password UnKnown Version[7]\n"}}));
}

TEST_F(PasswordSnmpd, ChallengeIsFreshAndItsResponseTakenOnce) {
    Device("1", kPassword);
    xotest::ExpectChallengeRules(kAgent, kPassword, kWrongValue);
    EXPECT_EQ(xotest::VerifyTwice(kTracedHost, kLoggedHost, kAgent, kPassword).result, 0);
}

}  // namespace
