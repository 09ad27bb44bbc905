// xodvnt-host verify against the device simulator: the password goes in on
// standard input, the answer comes out as "verified" or the code with its
// meaning, the exit code is 0 only when verified, and the password shows
// nowhere: not in what the tool prints nor in its --trace-file log.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host_library.h"
#include "host_tool_run.h"
#include "password_test_support.h"
#include "simulator_process.h"
#include "snmp_test_support.h"
#include "unique_resource.h"

namespace {

// Must stay free of spaces: it is joined without quotes into the simulator's options and, in the
// last test, into the tool's arguments.
constexpr char kPassword[] = "Tr0ub4dor&3x";

// bin\xodvnt-host.exe <arguments> with `input` as its standard input, its
// standard output and error apart.
xotest::ToolRun RunWithInput(const std::string& arguments, const std::string& input) {
    return xotest::RunProgramWithInput("xodvnt-host.exe", arguments, input, 20000, false);
}

// One simulator plays three devices with the same password that differ only in their scheme, so a
// row's result depends on its scheme and its input alone. Success is printed on standard output
// and every failure on standard error.
TEST(HostVerifyCommand, AnswersFromThePasswordOnStandardInput) {
    const std::string scheme1 = "127.0.0.1:16221";
    const std::string scheme0 = "127.0.0.1:16222";
    const std::string version7 = "127.0.0.1:16223";
    const std::string device = std::string(" community=") + xotest::kDeviceCommunity + " password=" + kPassword;
    xotest::SimulatorProcess sim("--snmp " + scheme1 + device + " scheme=1 --snmp " + scheme0 + device +
                                 " scheme=0 --snmp " + version7 + device + " scheme=7");
    struct Case {
        const char* name;
        std::string arguments;
        std::string input;
        int exitCode;
        std::string output;
        std::string errors;
    };
    // A status is the device's own answer to the password; the rows that say "result" instead
    // carry a code of the library.
    const std::string refused = "xodvnt-host verify: not verified: the device refused the password (status 10)\n";
    // The rows fix how the input is read: the line may end in LF, CR LF or the end of the input,
    // and what follows the first line is ignored. An empty line is still a password, which the
    // device refuses with exit code 1, while no input at all is a usage error with exit code 2.
    // The 256 characters are one more than the limit of 255.
    const Case cases[] = {
        {"scheme 1, right", "verify " + scheme1, std::string(kPassword) + "\n", 0, "verified\n", ""},
        {"scheme 1, line ends in CR LF", "verify " + scheme1, std::string(kPassword) + "\r\n", 0, "verified\n", ""},
        {"scheme 1, no line end", "verify " + scheme1, kPassword, 0, "verified\n", ""},
        {"scheme 1, wrong", "verify " + scheme1, "Tr0ub4dor&3\n", 1, "", refused},
        {"scheme 1, only the first line", "verify " + scheme1, "wrong\n" + std::string(kPassword) + "\n", 1, "",
         refused},
        {"scheme 0, right", "verify " + scheme0, std::string(kPassword) + "\n", 0, "verified\n", ""},
        {"scheme 0, empty line", "verify " + scheme0, "\n", 1, "", refused},
        {"unknown version", "verify " + version7, std::string(kPassword) + "\n", 1, "",
         "xodvnt-host verify: not verified: the device reports a password version this library does not "
         "know (result 108)\n"},
        {"too long", "verify " + scheme1, std::string(256, 'x') + "\n", 1, "",
         "xodvnt-host verify: not verified: the password is longer than 255 characters (result 100)\n"},
        {"no input", "verify " + scheme1, "", 2, "",
         "xodvnt-host verify: no password on standard input (give it one line)\n"
         "usage: xodvnt-host verify <ip[:port]>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xotest::ToolRun run = RunWithInput(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
}

TEST(HostVerifyCommand, PasswordIsNeitherArgumentNorInTheTraceLog) {
    const std::string agent = "127.0.0.1:16224";
    xotest::SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity + " password=" +
                                 kPassword + " scheme=1");
    // A second argument is refused before anything is read or sent.
    const xotest::ToolRun extra = RunWithInput("verify " + agent + " " + kPassword, std::string(kPassword) + "\n");
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_EQ(extra.output, "");
    EXPECT_EQ(extra.errors,
              "xodvnt-host verify: takes the device's <ip[:port]> alone: the password goes on "
              "standard input\nusage: xodvnt-host verify <ip[:port]>\n");

    // The process number keeps runs side by side from sharing a log, and a leftover of that name
    // is deleted before the tool starts.
    const std::string log = xotest::ProgramFolder() + "verify-trace-" + std::to_string(::GetCurrentProcessId()) + ".log";
    ::DeleteFileA(log.c_str());
    const xotest::ToolRun run = RunWithInput("--trace-file \"" + log + "\" verify " + agent, std::string(kPassword) + "\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "verified\n");
    EXPECT_EQ(run.errors, "");
    std::ifstream in(log, std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function named text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed first, because Windows does not delete a file while this stream holds it open.
    in.close();
    ::DeleteFileA(log.c_str());
    // Shows that the log did record the check. Without this, an empty or missing log would pass
    // the search for the password below.
    EXPECT_NE(text.find("VerifySnmpPassword_Ver1:: IP[" + agent + "]"), std::string::npos) << text;
    xotest::ExpectNoSecretInText(text, kPassword, "the tool's trace log");
}

}  // namespace
