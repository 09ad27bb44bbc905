// Password verification end to end: XODVNT.dll with the real DeZaZURA.dll
// and RIRODEV.DLL against the device simulator's agent (devsim.exe --snmp
// ... password= scheme=), each case on a port of its own. Every run is made
// with the recording debug output and with the real one writing a log file,
// and neither holds the password. The device's side is checked too: a fresh
// challenge per read, and a response taken once, for the latest challenge.
#include <gtest/gtest.h>

#include <string>

#include "dezazura.h"
#include "password_test_support.h"
#include "simulator_process.h"
#include "snmp_test_support.h"

using xotest::SimulatorProcess;

namespace {

constexpr char kTracedHost[] = "password-real";
constexpr char kLoggedHost[] = "password-real-file";
constexpr char kPassword[] = "Tr0ub4dor&3x";
constexpr int32_t kWrongValue = 10;  // the simulated device's refusal
const std::string kLongest(255, 'z');

struct DeviceCase {
    const char* name;
    int port;
    const char* scheme;   // the device's scheme= setting
    std::string devicePassword;
    const char* given;    // the password verified (null: none)
    int32_t result;
    int linesScheme;      // 0, 1, -1 for no version object; 99: a version the library does not know
};
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class PasswordSimulator : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(PasswordSimulator, VerifiesOnlyTheDevicesPassword) {
    const DeviceCase& c = GetParam();
    const std::string agent = "127.0.0.1:" + std::to_string(c.port);
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity + " password=" +
                         c.devicePassword + " scheme=" + c.scheme);
    const xotest::VerifyRun run = xotest::VerifyTwice(kTracedHost, kLoggedHost, agent, c.given);
    EXPECT_EQ(run.result, c.result);
    const std::size_t length = c.given != nullptr ? std::string(c.given).size() : 0;
    if (c.linesScheme == 99) {
        EXPECT_EQ(run.lines, (std::vector<xotest::TraceLine>{
                                 {0x00040001, "VerifySnmpPassword:: IP[" + agent + "]\n"},
                                 {0x00040001, "VerifySnmpPassword:: Password Version[7]\n"},
                                 {0x00010001, "VerifySnmpPassword:: Password UnKnown Version[7]\n"}}));
    } else if (c.result == 0) {
        EXPECT_EQ(run.lines, xotest::VerifiedLines(agent, c.linesScheme, length));
    } else {
        EXPECT_EQ(run.lines, xotest::RefusedLines(agent, c.linesScheme, length, c.result));
    }
    sim.Stop();
    xotest::ExpectNoSecretInText(sim.banner() + sim.output(), c.devicePassword, "the simulator's output");
}

TEST(PasswordDevice, SimulatorChallengeIsFreshAndItsResponseTakenOnce) {
    const std::string agent = "127.0.0.1:16211";
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity + " password=" +
                         kPassword + " scheme=1");
    xotest::ExpectChallengeRules(agent, kPassword, kWrongValue);
    // The library still verifies after all that: it reads a challenge of its own.
    EXPECT_EQ(xotest::VerifyTwice(kTracedHost, kLoggedHost, agent, kPassword).result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PasswordDevice, PasswordSimulator,
    ::testing::Values(
        DeviceCase{"Scheme0Right", 16201, "0", kPassword, kPassword, 0, 0},
        DeviceCase{"Scheme0Wrong", 16202, "0", kPassword, "Tr0ub4dor&3y", kWrongValue, 0},
        DeviceCase{"Scheme1Right", 16203, "1", kPassword, kPassword, 0, 1},
        DeviceCase{"Scheme1Wrong", 16204, "1", kPassword, "tr0ub4dor&3x", kWrongValue, 1},
        DeviceCase{"Scheme1EmptyAndNull", 16205, "1", "", nullptr, 0, 1},
        DeviceCase{"Scheme1NullIsNotAPassword", 16206, "1", kPassword, nullptr, kWrongValue, 1},
        DeviceCase{"NoVersionObjectRight", 16207, "none", kPassword, kPassword, 0, -1},
        DeviceCase{"NoVersionObjectWrong", 16208, "none", kPassword, "", kWrongValue, -1},
        DeviceCase{"Scheme1Longest", 16209, "1", kLongest, kLongest.c_str(), 0, 1},
        DeviceCase{"UnknownVersion", 16210, "7", kPassword, kPassword, 108, 99}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
