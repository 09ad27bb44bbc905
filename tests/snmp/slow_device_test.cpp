// A slow device is not a wrong password: XODVNT.dll with the real
// DeZaZURA.dll and RIRODEV.DLL against a device that answers every request a
// set time after it came (0 to 450 ms, inside the half second a device may
// take), or never. A scheme-1 device draws a fresh challenge on every read,
// so a retried read changes what the first read's answer says; a retried set
// reaches the device twice, and only its first answer tells the outcome.
// The device runs in a process of its own (slow_device.exe), as a real
// device does.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "delayed_device_process.h"
#include "elapsed_time.h"
#include "host_library.h"
#include "password_test_support.h"
#include "recorder.h"
#include "trace_words.h"

using xotest::Client;
using xotest::DelayedDeviceProcess;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::TraceLine;

namespace {

constexpr char kHost[] = "password-real";  // the recording debug output, the real SNMP and crypto libraries
constexpr char kPassword[] = "Sl0w-but-R1ght";
constexpr int32_t kRefused = 10;  // the device's wrongValue for a refused set

struct SlowCase {
    const char* name;
    const char* scheme;
    int delayMs;
    bool rightPassword;
};
void PrintTo(const SlowCase& c, std::ostream* out) { *out << c.name; }

class SlowDevice : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowDevice, VerifiesTheRightPasswordAndOnlyIt) {
    const SlowCase& c = GetParam();
    DelayedDeviceProcess device(kPassword, c.scheme, c.delayMs);
    const std::string given = c.rightPassword ? kPassword : "Sl0w-but-Wr0ng";
    Recorder recorder;
    HostLibrary library(kHost);
    Client client(library);
    recorder.Clear();
    const int32_t result = library->SnmpVerifyPassword(client, device.address().c_str(), given.c_str());
    const int scheme = c.scheme[0] - '0';
    if (c.rightPassword) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(recorder.Traces(), xotest::VerifiedLines(device.address(), scheme, given.size()));
    } else {
        EXPECT_EQ(result, kRefused);
        EXPECT_EQ(recorder.Traces(), xotest::RefusedLines(device.address(), scheme, given.size(), kRefused));
    }
    xotest::ExpectNoSecret(recorder, kPassword, c.name);
    xotest::ExpectNoSecret(recorder, given, c.name);
    EXPECT_GE(device.Finish().requests, c.scheme[0] == '1' ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SlowDevice,
    ::testing::Values(SlowCase{"Scheme0Right0ms", "0", 0, true}, SlowCase{"Scheme0Wrong0ms", "0", 0, false},
                      SlowCase{"Scheme0Right150ms", "0", 150, true}, SlowCase{"Scheme0Wrong150ms", "0", 150, false},
                      SlowCase{"Scheme0Right250ms", "0", 250, true}, SlowCase{"Scheme0Wrong250ms", "0", 250, false},
                      SlowCase{"Scheme0Right450ms", "0", 450, true}, SlowCase{"Scheme0Wrong450ms", "0", 450, false},
                      SlowCase{"Scheme1Right0ms", "1", 0, true}, SlowCase{"Scheme1Wrong0ms", "1", 0, false},
                      SlowCase{"Scheme1Right150ms", "1", 150, true}, SlowCase{"Scheme1Wrong150ms", "1", 150, false},
                      SlowCase{"Scheme1Right250ms", "1", 250, true}, SlowCase{"Scheme1Wrong250ms", "1", 250, false},
                      SlowCase{"Scheme1Right450ms", "1", 450, true}, SlowCase{"Scheme1Wrong450ms", "1", 450, false},
                      // The last attempt goes at 600 ms and waits 800: still heard on the first Load.
                      SlowCase{"Scheme0Right700ms", "0", 700, true}, SlowCase{"Scheme1Right700ms", "1", 700, true},
                      SlowCase{"Scheme1Wrong700ms", "1", 700, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A device slower than the waits (it answers each get after the library
// has asked again, and the last attempt's answer comes after the last wait)
// gets no answer, not a refusal: a get's answer to a superseded attempt
// tells what the device held before it drew a fresh challenge, so it is
// never taken. The probe's two Loads time out, whatever the password.
class SlowerThanTheWaits : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowerThanTheWaits, IsNoAnswerNeverARefusal) {
    const SlowCase& c = GetParam();
    DelayedDeviceProcess device(kPassword, c.scheme, c.delayMs);
    const std::string given = c.rightPassword ? kPassword : "Sl0w-but-Wr0ng";
    Recorder recorder;
    HostLibrary library(kHost);
    Client client(library);
    recorder.Clear();
    EXPECT_EQ(library->SnmpVerifyPassword(client, device.address().c_str(), given.c_str()), -1);
    EXPECT_EQ(recorder.Traces(),
              (std::vector<TraceLine>{{xotest::kSnmpInfo, "VerifySnmpPassword:: IP[" + device.address() + "]\n"},
                                      {xotest::kSnmpError, "VerifySnmpPassword:: Check Version Failed[-1]\n"}}));
    xotest::ExpectNoSecret(recorder, kPassword, c.name);
    xotest::ExpectNoSecret(recorder, given, c.name);
    // Each Load sent all three attempts before the first answer came.
    EXPECT_EQ(device.Finish().requests, 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SlowerThanTheWaits,
    ::testing::Values(SlowCase{"Scheme1Right1200ms", "1", 1200, true}, SlowCase{"Scheme1Wrong1200ms", "1", 1200, false},
                      SlowCase{"Scheme1Right1300ms", "1", 1300, true}, SlowCase{"Scheme1Wrong1300ms", "1", 1300, false},
                      SlowCase{"Scheme1Right1400ms", "1", 1400, true}, SlowCase{"Scheme0Right1300ms", "0", 1300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that never answers: the probe's Load and its one repetition each
// end within 1.5 s, after the first attempt and Init's two retries.
TEST(SlowDevice, SilentDeviceFailsTheProbeWithinItsBound) {
    for (const char* scheme : {"0", "1"}) {
        SCOPED_TRACE(std::string("scheme ") + scheme);
        DelayedDeviceProcess device(kPassword, scheme, DelayedDeviceProcess::kSilent);
        Recorder recorder;
        HostLibrary library(kHost);
        Client client(library);
        recorder.Clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(library->SnmpVerifyPassword(client, device.address().c_str(), kPassword), -1);
        EXPECT_LT(xotest::MillisecondsSince(start), 2 * 1500);
        EXPECT_EQ(recorder.Traces(),
                  (std::vector<TraceLine>{
                      {xotest::kSnmpInfo, "VerifySnmpPassword:: IP[" + device.address() + "]\n"},
                      {xotest::kSnmpError, "VerifySnmpPassword:: Check Version Failed[-1]\n"}}));
        EXPECT_EQ(device.Finish().requests, 6u);  // two Loads of three attempts
    }
}

// A string set that the device answers late is retried; the device ends up
// holding the value, and the first answer (an acceptance) is the outcome.
TEST(SlowDevice, RetriedStringSetStaysCorrect) {
    const char kOid[] = "1.3.6.1.4.1.7391.2.1.0";
    for (int delayMs : {0, 250, 450}) {
        SCOPED_TRACE("delay " + std::to_string(delayMs) + " ms");
        DelayedDeviceProcess device(kPassword, "0", delayMs);
        Recorder recorder;
        HostLibrary library(kHost);
        Client client(library);
        recorder.Clear();
        const std::string value = "key-" + std::to_string(delayMs);
        EXPECT_EQ(library->SnmpStringSend(client, device.address().c_str(), kOid, value.c_str()), 1);
        EXPECT_EQ(recorder.Traces(),
                  (std::vector<TraceLine>{
                      {xotest::kSnmpInfo, "SendSnmpString :: IP[" + device.address() + "] OID[" + kOid + "]\n"},
                      {xotest::kSnmpInfo, "SendSnmpString:: [********],Length[" +
                                              std::to_string(value.size()) + "]\n"}}));
        const DelayedDeviceProcess::Seen seen = device.Finish();
        EXPECT_EQ(seen.strings, (std::map<std::string, std::string>{{kOid, value}}));
        EXPECT_FALSE(seen.sets.empty());
        for (const auto& [oid, bytes] : seen.sets) {  // every attempt carried the value
            EXPECT_EQ(oid, kOid);
            EXPECT_EQ(bytes, value);
        }
    }
}

}  // namespace
