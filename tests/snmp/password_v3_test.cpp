// Password verification end to end over SNMPv3 (authPriv with AES), through
// XODVNT.dll with the real DeZaZURA.dll and a credentials file naming the
// agent's address, against one of the two independent agents this program is
// built for (XO_V3_AGENT: Snmpd, the v3 snmpd fixture, or Pysnmp, pysnmp's
// agent), which play the same device (device_password.py). For each auth
// protocol, both schemes verify the device's password and refuse another
// with the agent's wrongValue, with the trace lines of every verification
// and no secret in either debug output.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "host_library.h"
#include "password_test_support.h"
#include "snmpv3_test_support.h"

#if !defined(XO_V3_AGENT) || !defined(XO_V3_AGENT_PORT) || !defined(XO_V3_AGENT_FOLDER)
#error "XO_V3_AGENT (the tests' prefix), XO_V3_AGENT_PORT and XO_V3_AGENT_FOLDER (its store's folder)"
#endif

namespace {

constexpr char kTracedHost[] = "password-real";
constexpr char kLoggedHost[] = "password-real-file";
constexpr char kPassword[] = "V3-Dev1ce-Passw0rd";
constexpr int32_t kWrongValue = 10;  // both agents' error-status for a refused password or response

struct User {
    const char* name;
    const char* user;
    const char* auth;
    const char* suffix;  // of the fixtures' passphrases
};

const User kUsers[] = {{"Sha", "privSha", "SHA", "sha"},
                       {"Sha256", "privSha256", "SHA-256", "sha256"},
                       {"Sha384", "privSha384", "SHA-384", "sha384"},
                       {"Sha512", "privSha512", "SHA-512", "sha512"}};

// The device's password setting in the agent's store; gone again
// afterwards, so that the agent's other tests meet no password objects.
class DevicePassword {
public:
    explicit DevicePassword(const char* scheme) : store_(xotest::ProgramFolder() + XO_V3_AGENT_FOLDER "\\store\\") {
        Write("device-password", kPassword);
        Write("device-scheme", scheme);
    }
    ~DevicePassword() {
        ::DeleteFileA((store_ + "device-scheme").c_str());
        ::DeleteFileA((store_ + "device-password").c_str());
    }
    DevicePassword(const DevicePassword&) = delete;
    DevicePassword& operator=(const DevicePassword&) = delete;

private:
    void Write(const char* name, const std::string& bytes) {
        std::ofstream out(store_ + name, std::ios::binary | std::ios::trunc);
        out << bytes;
        EXPECT_TRUE(out.good()) << store_ << name;
    }
    std::string store_;
};

void PrintTo(const User& user, std::ostream* out) { *out << user.name; }

class PasswordV3 : public ::testing::TestWithParam<User> {};

// The prefix is a macro's value: expanded before INSTANTIATE_TEST_SUITE_P pastes it.
#define XO_INSTANTIATE_FOR(prefix, ...) INSTANTIATE_TEST_SUITE_P(prefix, __VA_ARGS__)

}  // namespace

TEST_P(PasswordV3, BothSchemesVerifyOnlyTheDevicesPassword) {
    const User& user = GetParam();
    const std::string address = "127.0.0.1:" + std::to_string(XO_V3_AGENT_PORT);
    const std::string authPass = std::string("auth-passphrase-") + user.suffix;
    const std::string privPass = std::string("priv-passphrase-") + user.suffix;
    xotest::CredentialsFile file(xotest::V3Entry(address, user.user, user.auth, authPass, privPass));

    struct Case {
        const char* name;
        const char* scheme;
        const char* given;
        int32_t result;
    };
    const Case cases[] = {
        {"scheme 0, right", "0", kPassword, 0},
        {"scheme 0, wrong", "0", "v3-Dev1ce-Passw0rd", kWrongValue},
        {"scheme 1, right", "1", kPassword, 0},
        {"scheme 1, wrong", "1", "V3-Dev1ce-Passw0rD", kWrongValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePassword device(c.scheme);
        const xotest::VerifyRun run = xotest::VerifyTwice(kTracedHost, kLoggedHost, address, c.given);
        EXPECT_EQ(run.result, c.result);
        const int scheme = c.scheme[0] - '0';
        const std::size_t length = std::string(c.given).size();
        EXPECT_EQ(run.lines, c.result == 0 ? xotest::VerifiedLines(address, scheme, length)
                                           : xotest::RefusedLines(address, scheme, length, c.result));
        for (const std::string& passphrase : {authPass, privPass}) {
            xotest::ExpectNoSecretInText(run.log, passphrase, std::string(c.name) + " logged");
            for (const xotest::TraceLine& line : run.lines) {
                EXPECT_EQ(line.text.find(passphrase), std::string::npos) << line.text;
            }
        }
    }
}

XO_INSTANTIATE_FOR(XO_V3_AGENT, PasswordV3, ::testing::ValuesIn(kUsers),
                   [](const auto& info) { return std::string(info.param.name); });
