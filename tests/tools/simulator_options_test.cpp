// The device simulator's command line: the one endpoint reader both sides
// use, and devsim.exe refusing what it must not serve (exit code 2, a line
// on standard error saying why, then the usage).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "host_library.h"
#include "host_tool_run.h"
#include "loopback_endpoint.h"
#include "secret_file.h"
#include "simulator_process.h"
#include "xodvnt.h"

using devsim::ParseLoopbackEndpoint;

namespace {

TEST(SimulatorEndpoint, LoopbackAddressAndPortOnly) {
    struct Case {
        const char* text;
        bool valid;
        const char* address;  // when valid
        unsigned port;
    };
    const Case cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"127.0.0.1:161", true, "127.0.0.1", 161},
        {"127.255.255.254:65535", true, "127.255.255.254", 65535},
        {"127.0.0.11:7001", true, "127.0.0.11", 7001},
        {"127.000.0.010:7", true, "127.0.0.10", 7},  // decimal, never octal
        {"0.0.0.0:7001", false, nullptr, 0},          // every network
        {"192.0.2.10:7001", false, nullptr, 0},
        {"128.0.0.1:7001", false, nullptr, 0},
        {"255.255.255.255:7001", false, nullptr, 0},
        {"127.0.0.1:65536", false, nullptr, 0},
        {"127.0.0.1:-1", false, nullptr, 0},
        {"127.0.0.1:+7", false, nullptr, 0},
        {"127.0.0.1: 7", false, nullptr, 0},
        {"127.0.0.1:", false, nullptr, 0},
        {"127.0.0.1", false, nullptr, 0},
        {"127.0.0.256:7", false, nullptr, 0},
        {"127.0.0:7", false, nullptr, 0},
        {"127.1:7", false, nullptr, 0},  // the short forms inet_addr takes
        {"0x7f.0.0.1:7", false, nullptr, 0},
        {"127.0.0.1.1:7", false, nullptr, 0},
        {"127..0.1:7", false, nullptr, 0},
        {"localhost:7", false, nullptr, 0},
        {":7", false, nullptr, 0},
        {"", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        sockaddr_in out{};
        out.sin_port = 0xBEEF;
        ASSERT_EQ(ParseLoopbackEndpoint(c.text, out), c.valid) << "\"" << c.text << "\"";
        if (!c.valid) {
            EXPECT_EQ(out.sin_port, 0xBEEF) << c.text;  // left as it was
            continue;
        }
        EXPECT_EQ(out.sin_family, AF_INET) << c.text;
        EXPECT_STREQ(::inet_ntoa(out.sin_addr), c.address) << c.text;
        EXPECT_EQ(::ntohs(out.sin_port), c.port) << c.text;
    }
}

struct RefusedCase {
    const char* options;
    const char* error;
    const char* secret = nullptr;  // a value that must not be in anything devsim writes
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.options; }

// devsim refuses `options`: exit code 2, `error` on standard error, then the usage.
void ExpectRefused(const std::string& options, const std::string& error, const char* secret) {
    // Standard input is NUL, so devsim would end at once had it started.
    const xotest::ToolRun run = xotest::RunProgram("devsim.exe", options, false, 10000);
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_EQ(run.output, "");
    const std::string usage = "usage: devsim [--seconds N] [--log FILE] --";
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1 + usage.size()), error + "\n" + usage);
    const std::string end = "\"devsim --help\" tells more.\n";
    EXPECT_EQ(run.errors.substr(run.errors.size() - std::min(end.size(), run.errors.size())), end);
    if (secret != nullptr) {
        EXPECT_EQ(run.errors.find(secret), std::string::npos) << run.errors;
    }
}

class SimulatorRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SimulatorRefuses, ExitsTwoAndSaysWhy) {
    const RefusedCase& c = GetParam();
    ExpectRefused(c.options, c.error, c.secret);
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, SimulatorRefuses,
    ::testing::Values(
        RefusedCase{"--tcp listen 0.0.0.0:0 echo",
                    "devsim: --tcp: listen 0.0.0.0:0: not a loopback address and port "
                    "(127.x.x.x:0..65535)"},
        RefusedCase{"--tcp listen 192.0.2.10:0",
                    "devsim: --tcp: listen 192.0.2.10:0: not a loopback address and port "
                    "(127.x.x.x:0..65535)"},
        RefusedCase{"--tcp listen 127.0.0.1:70000",
                    "devsim: --tcp: listen 127.0.0.1:70000: not a loopback address and port "
                    "(127.x.x.x:0..65535)"},
        RefusedCase{"--snmp 0.0.0.0:16181",
                    "devsim: --snmp: bad loopback endpoint 0.0.0.0:16181"},
        RefusedCase{"--snmp 127.0.0.1:0", "devsim: --snmp: bad loopback endpoint 127.0.0.1:0"},
        RefusedCase{"--snmp 127.0.0.1:16181 scheme=1", "devsim: --snmp: scheme= needs passwordfile="},
        // The device's password never on the command line, nor in the words.
        RefusedCase{"--snmp 127.0.0.1:16181 password=S3cret-pw scheme=1",
                    "devsim: --snmp: the device's password is never taken on the command line (every process can "
                    "read it): give passwordfile=<file>",
                    "S3cret-pw"},
        RefusedCase{"--snmp 127.0.0.1:16181 passwordfile=Z:\\no\\such\\pw.txt password=S3cret-pw",
                    "devsim: --snmp: the device's password is never taken on the command line (every process can "
                    "read it): give passwordfile=<file>",
                    "S3cret-pw"},
        RefusedCase{"--snmp 127.0.0.1:16181 passwordfile= scheme=1",
                    "devsim: --snmp: passwordfile= needs a file (the device's password on its one line)"},
        RefusedCase{"--snmp 127.0.0.1:16181 passwordfile=Z:\\no\\such\\pw.txt scheme=1",
                    "devsim: --snmp: passwordfile= cannot open Z:\\no\\such\\pw.txt (Path not found, error 3)"},
        // The passphrases of a v3 device never on the command line, nor in the words.
        RefusedCase{"--snmp 127.0.0.1:16181 user=tester auth=SHA-256 priv=AES authpass=Auth-Pass-Phrase "
                    "privpass=Priv-Pass-Phrase",
                    "devsim: --snmp: passphrases are never taken on the command line (every process can read "
                    "it): give passfile=<file>",
                    "Pass-Phrase"},
        RefusedCase{"--snmp 127.0.0.1:16181 user=tester auth=SHA-256 priv=AES",
                    "devsim: --snmp: an SNMPv3 device needs passfile=<file> (its auth and privacy passphrases, a "
                    "line each)"},
        RefusedCase{"--snmp 127.0.0.1:16181 user=tester auth=SHA-256 priv=AES passfile=",
                    "devsim: --snmp: an SNMPv3 device needs passfile=<file> (its auth and privacy passphrases, a "
                    "line each)"},
        RefusedCase{"--snmp 127.0.0.1:16181 user=tester auth=SHA-256 priv=AES passfile=Z:\\no\\such\\pass.txt",
                    "devsim: --snmp: passfile= cannot open Z:\\no\\such\\pass.txt (Path not found, error 3)"},
        RefusedCase{"--snmp 127.0.0.1:16181 passfile=Z:\\no\\such\\pass.txt",
                    "devsim: --snmp: an SNMPv3 device needs user= (1 to 32 characters)"},
        RefusedCase{"--seconds abc --tcp",
                    "devsim: --seconds takes a whole number >= 0, not abc"},
        RefusedCase{"--seconds -1 --tcp", "devsim: --seconds takes a whole number >= 0, not -1"},
        RefusedCase{"--seconds 5s --tcp", "devsim: --seconds takes a whole number >= 0, not 5s"},
        RefusedCase{"--seconds 99999999999 --tcp",
                    "devsim: --seconds takes a whole number >= 0, not 99999999999"}));

// The v3 device's passphrase file: exactly two lines, either end of line.
TEST(SimulatorPassphraseFile, TwoLinesOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        const char* auth;  // when valid
        const char* priv;
    };
    const Case cases[] = {
        {"two lines", "auth-pass-1\npriv-pass-2\n", true, "auth-pass-1", "priv-pass-2"},
        {"CR LF", "auth-pass-1\r\npriv-pass-2\r\n", true, "auth-pass-1", "priv-pass-2"},
        {"no last end of line", "auth-pass-1\npriv-pass-2", true, "auth-pass-1", "priv-pass-2"},
        {"inner spaces kept", " auth pass \npriv\tpass\n", true, " auth pass ", "priv\tpass"},
        {"empty", "", false, nullptr, nullptr},
        {"one line", "auth-pass-1\n", false, nullptr, nullptr},
        {"three lines", "auth-pass-1\npriv-pass-2\nthird\n", false, nullptr, nullptr},
        {"an empty line after", "auth-pass-1\npriv-pass-2\n\n", false, nullptr, nullptr},
        {"an empty first line", "\nauth-pass-1\npriv-pass-2\n", false, nullptr, nullptr},
        {"an empty second line", "auth-pass-1\r\n\r\n", false, nullptr, nullptr},
        {"too large", "auth-pass-1\n" + std::string(devsim::kMaxPassphraseFile, 'p') + "\n", false, nullptr, nullptr},
    };
    const std::string path = xotest::ProgramFolder() + "passfile-" + std::to_string(::GetCurrentProcessId()) + ".txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string auth = "untouched", priv = "untouched", error;
        ASSERT_EQ(devsim::ReadPassphraseFile(path, auth, priv, error), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(auth, c.auth);
            EXPECT_EQ(priv, c.priv);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(auth, "untouched");
            EXPECT_EQ(priv, "untouched");
            EXPECT_EQ(error.rfind("passfile= " + path + " ", 0), 0u) << error;
            EXPECT_EQ(error.find("auth-pass-1"), std::string::npos) << error;
        }
    }
    ::DeleteFileA(path.c_str());
}

// The device's password file: one line only, either end of line.
TEST(SimulatorPasswordFile, OneLineOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        std::string password;  // when valid
    };
    const Case cases[] = {
        {"one line", "Dev1ce-pw\n", true, "Dev1ce-pw"},
        {"CR LF", "Dev1ce-pw\r\n", true, "Dev1ce-pw"},
        {"no end of line", "Dev1ce-pw", true, "Dev1ce-pw"},
        {"inner spaces kept", " Dev1ce pw\t\n", true, " Dev1ce pw\t"},
        {"the longest a device takes", std::string(255, 'z') + "\n", true, std::string(255, 'z')},
        {"an empty line: an empty password", "\n", true, ""},
        {"empty", "", false, ""},
        {"two lines", "Dev1ce-pw\nsecond\n", false, ""},
        {"an empty line after", "Dev1ce-pw\n\n", false, ""},
        {"too large", std::string(devsim::kMaxPassphraseFile, 'p') + "Dev1ce-pw\n", false, ""},
    };
    const std::string path =
        xotest::ProgramFolder() + "passwordfile-" + std::to_string(::GetCurrentProcessId()) + ".txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string password = "untouched", error;
        ASSERT_EQ(devsim::ReadPasswordFile(path, password, error), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(password, c.password);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(password, "untouched");
            EXPECT_EQ(error.rfind("passwordfile= " + path + " ", 0), 0u) << error;
            EXPECT_EQ(error.find("Dev1ce"), std::string::npos) << error;
        }
    }
    ::DeleteFileA(path.c_str());
}

// A device with a password file still refuses a scheme it does not know, and
// the file's password is in nothing it writes.
TEST(SimulatorPasswordFile, BadSchemeRefusedWithAFile) {
    const std::string path =
        xotest::ProgramFolder() + "scheme-pw-" + std::to_string(::GetCurrentProcessId()) + ".txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "S3cret-pw\n";
    for (const char* scheme : {"two", ""}) {
        SCOPED_TRACE(std::string("scheme=") + scheme);
        ExpectRefused("--snmp 127.0.0.1:16181 passwordfile=" + path + " scheme=" + scheme,
                      "devsim: --snmp: bad option scheme (0, 1, none or a whole number)", "S3cret-pw");
    }
    ::DeleteFileA(path.c_str());
}

// Any address of 127.0.0.0/8 serves, and the banner names it.
TEST(Simulator, ListensOnAnyLoopbackAddress) {
    xotest::SimulatorProcess sim("--tcp listen 127.0.0.12:0");
    EXPECT_EQ(sim.banner().rfind("tcp 127.0.0.12:", 0), 0u) << sim.banner();
}

// Help on standard output, the same however it is asked for; it tells how
// the simulator stops, its defaults and its preset objects.
TEST(SimulatorCommandLine, HelpAndVersionOnStandardOutput) {
    const xotest::ToolRun help = xotest::RunProgram("devsim.exe", "--help", false, 10000);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.output.rfind("usage: devsim [--seconds N] [--log FILE] --<side> <options...>", 0), 0u)
        << help.output;
    for (const char* arguments : {"-h", "help", "--tcp --help", "--snmp 127.0.0.1:0 --help"}) {
        SCOPED_TRACE(arguments);
        const xotest::ToolRun run = xotest::RunProgram("devsim.exe", arguments, false, 10000);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, help.output);
        EXPECT_EQ(run.errors, "");
    }
    // "-h" past the first word is a side's value: here the text the device sends.
    EXPECT_EQ(xotest::RunProgram("devsim.exe", "--tcp send -h", false, 10000).output, "");
    for (const char* fact : {"standard input closes", "--seconds N", "--log FILE", "default \"copperly\"",
                             "(default\n      127.0.0.1:0", "node=DEVSIM", "count=1", "interval=1000 ms",
                             "1.1.0 and 1.2.0 writable empty strings", "the read-only string \"fixed\"",
                             "the writable integer 42", "\nexit codes: 0 stopped, 2 bad arguments"}) {
        EXPECT_NE(help.output.find(fact), std::string::npos) << fact << " missing from:\n" << help.output;
    }
    const xotest::ToolRun version = xotest::RunProgram("devsim.exe", "--version", false, 10000);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("devsim ") + XODVNT_VERSION_STRING + "\n");
    EXPECT_EQ(version.errors, "");
}

// Reports go to standard error, or with --log to the end of a file; never to
// standard output. Standard input is NUL: it stops right after "ready".
TEST(SimulatorCommandLine, ReportsGoToStandardErrorOrTheLogFile) {
    const xotest::ToolRun plain = xotest::RunProgram("devsim.exe", "--tcp listen 127.0.0.13:0", false, 10000);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.output, "");
    EXPECT_EQ(plain.errors.rfind("tcp 127.0.0.13:", 0), 0u) << plain.errors;
    EXPECT_EQ(plain.errors.substr(plain.errors.find('\n')), "\nready\n");

    const std::string log = xotest::ProgramFolder() + "devsim-reports-" + std::to_string(::GetCurrentProcessId()) + ".log";
    ::DeleteFileA(log.c_str());
    for (int run = 0; run < 2; ++run) {
        const xotest::ToolRun logged =
            xotest::RunProgram("devsim.exe", "--tcp listen 127.0.0.14:0 --log \"" + log + "\"", false, 10000);
        EXPECT_EQ(logged.exitCode, 0);
        EXPECT_EQ(logged.output, "");
        EXPECT_EQ(logged.errors, "");
    }
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ::DeleteFileA(log.c_str());
    // Both runs, the second after the first.
    const std::size_t first = text.find("ready\n");
    ASSERT_NE(first, std::string::npos) << text;
    const std::size_t second = first + 6;
    for (const std::string& part : {text.substr(0, second), text.substr(second)}) {
        EXPECT_EQ(part.rfind("tcp 127.0.0.14:", 0), 0u) << text;
        EXPECT_EQ(part.substr(part.find('\n')), "\nready\n") << text;
    }

    const xotest::ToolRun refused =
        xotest::RunProgram("devsim.exe", "--log Z:\\no\\such\\folder\\x.log --tcp", false, 10000);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, "");
    // The system's words for the error, with its number (Wine's text for 3).
    EXPECT_EQ(refused.errors.rfind("devsim: --log: cannot open Z:\\no\\such\\folder\\x.log "
                                   "(Path not found, error 3)\nusage: devsim",
                                   0),
              0u)
        << refused.errors;
}

}  // namespace
