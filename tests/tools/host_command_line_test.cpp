// xodvnt-host's command line as a user meets it: every command answers
// --help, -h and "help <command>" on standard output with exit code 0; every
// bad argument gets what is wrong and the command's usage on standard error
// with exit code 2; every failure says why on standard error, with the
// library's result in parentheses, and prints nothing on standard output.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "host_tool_run.h"
#include "test_winsock.h"
#include "udp_device.h"
#include "unique_resource.h"
#include "xodvnt.h"

using xotest::RunHostTool;
using xotest::ToolRun;

namespace {

// Every command, in the order the help lists them.
const char* const kCommands[] = {"demo",    "device", "hostname", "localaddr", "resolve",
                                 "adapter", "listen", "udp-send", "snmp-set",  "verify"};

// The flag false goes with the runs whose standard output and standard error are compared apart;
// the direct RunProgram calls further down pass it too.
ToolRun Host(const std::string& arguments) { return RunHostTool(arguments, false); }

// Keeps the line break, so a comparison also proves that the line ends there. Without any '\n',
// find gives npos, npos + 1 wraps to 0 and the result is an empty string rather than the whole
// text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// The command's usage line, as its own help gives it.
std::string UsageLine(const std::string& command) {
    // Taken from a fresh run of the tool, so the usage errors are held against the help that the
    // tool prints now and a changed usage line needs no edit here.
    return FirstLine(Host(command + " --help").output);
}

// Starts the tool on every call, so a caller that compares many times keeps the text in a
// variable.
std::string GeneralHelp() { return Host("--help").output; }

// One general help text is fetched first and serves as the reference for the other spellings. The
// version is checked last, in a run of its own.
TEST(HostToolCommandLine, HelpAndVersionOnStandardOutput) {
    const std::string help = GeneralHelp();
    // The expected text ends in '\n', as FirstLine keeps it: a word added after "[arguments...]"
    // would fail here.
    EXPECT_EQ(FirstLine(help),
              "usage: xodvnt-host [--trace] [--trace-file PATH] <command> [arguments...]\n");
    // The last spelling puts a program option before the help request. Since errors must stay
    // empty below, --trace may write nothing there when only help is asked for.
    for (const char* arguments : {"--help", "-h", "help", "help --help", "--trace -h"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = Host(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, help);
        EXPECT_EQ(run.errors, "");
    }
    // The list names every command, each on a line of its own, and no other.
    std::size_t listed = 0;
    // A listed command sits on a line indented by two blanks, so the search is for the line break
    // and both blanks. Starting again at at + 1 finds the next such line.
    for (std::size_t at = help.find("\n  "); at != std::string::npos;
         at = help.find("\n  ", at + 1)) {
        // The word starts 3 characters after the line break. With at = 100 and "demo" followed by
        // a blank, the word starts at 103, the blank is at 107 and the length is 107 - 3 - 100 =
        // 4. On a line indented deeper, the character at 103 is itself a blank, so the word is
        // empty and matches no command.
        const std::string word = help.substr(at + 3, help.find(' ', at + 3) - at - 3);
        // The comparison is by content, as word is a std::string, and its bool adds 1 for a match
        // and 0 otherwise. Indented lines that describe something else, such as an option,
        // therefore leave the count alone.
        for (const char* command : kCommands) listed += word == command;
    }
    // The quotient is the number of entries in kCommands, ten at present, so a new command must be
    // entered in the array as well as in the tool's help.
    EXPECT_EQ(listed, sizeof(kCommands) / sizeof(kCommands[0])) << help;

    const ToolRun version = Host("--version");
    EXPECT_EQ(version.exitCode, 0);
    // The version is the macro from xodvnt.h as this test was compiled, so the test and the tool
    // have to be built from the same version of that header.
    EXPECT_EQ(version.output, std::string("xodvnt-host ") + XODVNT_VERSION_STRING + "\n");
    EXPECT_EQ(version.errors, "");
}

// "<command> --help", "<command> -h" and "help <command>" give one text,
// which lists every option that the usage line names.
TEST(HostToolCommandLine, EveryCommandHasItsHelp) {
    // The array holds plain char pointers. Copying each into a std::string is what lets the lines
    // below join it to literals with +.
    for (const std::string command : kCommands) {
        SCOPED_TRACE(command);
        // The line break and blanks in front and the blank behind tie the match to a list entry: a
        // command's name inside a sentence, or as the start of a longer word, does not count.
        EXPECT_NE(GeneralHelp().find("\n  " + command + " "), std::string::npos);
        const ToolRun help = Host(command + " --help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.errors, "");
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        // A usage line further down the text would give npos and fail.
        EXPECT_EQ(help.output.rfind("usage: xodvnt-host " + command, 0), 0u) << help.output;
        // Both line breaks belong to the match: the exit codes must stand on a line of their own,
        // with nothing before or after them.
        EXPECT_NE(help.output.find("\nexit codes: 0 done, 1 the operation failed, 2 bad arguments, "
                                   "130 interrupted\n"),
                  std::string::npos)
            << help.output;
        // Both elements are std::string temporaries in an initializer list that lives until the
        // loop ends, so the reference stays valid in the body.
        for (const std::string& other : {command + " -h", "help " + command}) {
            const ToolRun run = Host(other);
            EXPECT_EQ(run.exitCode, 0) << other;
            EXPECT_EQ(run.output, help.output) << other;
            EXPECT_EQ(run.errors, "") << other;
        }
        const std::string usage = FirstLine(help.output);
        // Walks through the option names in the usage line alone. Going on at at + 2 steps over
        // the two dashes just found, so the same option is not met again.
        for (std::size_t at = usage.find("--"); at != std::string::npos;
             at = usage.find("--", at + 2)) {
            // The name ends at the first blank or closing bracket: "[--read N]" gives "--read",
            // and an option without a value, written "[--name]", gives "--name".
            const std::string option = usage.substr(at, usage.find_first_of(" ]", at) - at);
            // The option needs an indented line of its own in the same help text. The blank behind
            // it keeps a longer option that merely begins with the same letters from passing as
            // its explanation.
            EXPECT_NE(help.output.find("\n  " + option + " "), std::string::npos)
                << option << " is not explained:\n"
                << help.output;
        }
    }
}

// Each row is one command line with one expected complaint. The whole of standard error is
// compared, so the wording, the quoting of the bad value and the usage text after it are all fixed
// here.
TEST(HostToolCommandLine, UsageErrorsSayWhatIsWrong) {
    // The command field also chooses the usage text expected after the complaint: the general help
    // when it is empty, otherwise that command's usage line.
    struct Case {
        std::string arguments;
        std::string command;  // "" for the program's own errors
        std::string what;
    };
    std::string peers;
    for (int i = 0; i < 129; ++i) peers += " --ip 127.0.0." + std::to_string(i % 250 + 1);
    const std::string longNode(35, 'n');  // the field has room for 34 and the NUL
    // A row should hold a single mistake, or the order of the tool's checks decides which one is
    // told. The repeated options, for instance, have values that are valid in themselves. In the
    // rows with a key or password, the expected text leaves that value out, so a tool that echoed
    // it would fail the exact comparison.
    const Case cases[] = {
        {"", "", "no command given"},
        {"bogus", "", "unknown command bogus"},
        {"--bogus demo", "", "unknown option --bogus"},
        {"--trace-file", "", "--trace-file needs a PATH"},
        {"help bogus", "", "unknown command bogus"},
        {"help device listen", "", "help takes one command, not listen"},
        {"demo now", "demo", "unexpected argument now"},
        {"device", "device", "needs the device's <ip> and <port>"},
        {"device 127.0.0.1", "device", "needs the device's <port> after 127.0.0.1"},
        {"device 127.0.0.1 70000", "device",
         "<port> takes a whole number from 1 to 65535, not \"70000\""},
        {"device 127.0.0.1 0", "device", "<port> takes a whole number from 1 to 65535, not \"0\""},
        {"device 127.0.0.1 7x", "device",
         "<port> takes a whole number from 1 to 65535, not \"7x\""},
        {"device 127.0.0.1 7 --read", "device", "--read needs a value"},
        {"device 127.0.0.1 7 --read -1", "device",
         "--read takes a whole number from 0 to 1048576, not \"-1\""},
        {"device 127.0.0.1 7 --size 0", "device",
         "--size takes a whole number from 1 to 1048576, not \"0\""},
        {"device 127.0.0.1 7 --wait 600001", "device",
         "--wait takes a whole number from 0 to 600000, not \"600001\""},
        {"device 127.0.0.1 7 --send", "device", "--send needs a value"},
        // One text per conversation: a second --send is refused, not kept.
        {"device 127.0.0.1 7 --send one --send two", "device", "--send is given twice: give it once"},
        {"device 127.0.0.1 7 --read 1 --wait 5 --read 2", "device",
         "--read is given twice: give it once"},
        // Addresses are checked before anything is opened: a name, a fifth
        // part, a part above 255, the short and octal forms the library's
        // own parsing would take for another address.
        {"device 300.1.1.1 7001", "device", "<ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"300.1.1.1\""},
        {"device localhost 7001", "device", "<ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"localhost\""},
        {"device 127.1 7001", "device", "<ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"127.1\""},
        {"device 127.0.0.1 7 --bogus 1", "device", "unexpected argument --bogus"},
        {"device --help extra", "device", "unexpected argument extra"},
        {"hostname --trace", "hostname",
         "--trace goes before the command: xodvnt-host --trace hostname ..."},
        {"localaddr 127.0.0.1", "localaddr", "unexpected argument 127.0.0.1"},
        {"resolve", "resolve", "needs the <name> to resolve"},
        {"resolve devnode-a devnode-b", "resolve", "unexpected argument devnode-b"},
        {"adapter", "adapter", "needs the <device-ip>"},
        {"adapter not-an-ip", "adapter", "<device-ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"not-an-ip\""},
        {"adapter 192.0.2.077", "adapter", "<device-ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"192.0.2.077\""},
        {"adapter 192.0.2.77 --trace-file x.log", "adapter",
         "--trace-file goes before the command: xodvnt-host --trace-file PATH adapter ..."},
        {"listen", "listen", "needs at least one --ip or --node"},
        {"listen --ip", "listen", "--ip needs a value"},
        {"listen --port x --ip 127.0.0.1", "listen",
         "--port takes a whole number from 0 to 65535, not \"x\""},
        {"listen --port 70000 --ip 127.0.0.1", "listen",
         "--port takes a whole number from 0 to 65535, not \"70000\""},
        {"listen --ip 127.0.0.1 --count 0", "listen",
         "--count takes a whole number from 1 to 1000000, not \"0\""},
        {"listen --ip 127.0.0.1 --seconds 86401", "listen",
         "--seconds takes a whole number from 1 to 86400, not \"86401\""},
        {"listen --node " + longNode, "listen",
         "--node takes 1 to 34 characters, not \"" + longNode + "\""},
        {"listen --ip 127.000.000.001.1", "listen", "--ip takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"127.000.000.001.1\""},
        {"listen --ip localhost", "listen", "--ip takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"localhost\""},
        {"listen --ip 1.2.3.4.5", "listen", "--ip takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"1.2.3.4.5\""},
        {"listen --node DEV-A --ip 127.0.0.1.", "listen", "--ip takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"127.0.0.1.\""},
        {"listen --ip 127.0.0.1 --port 1 --port 2", "listen", "--port is given twice: give it once"},
        {"listen --ip 127.0.0.1 --seconds 1 --count 1 --seconds 2", "listen",
         "--seconds is given twice: give it once"},
        {"listen --ip 127.0.0.1 --bogus 1", "listen", "unexpected argument --bogus"},
        {"listen" + peers, "listen", "takes at most 128 peers, not 129"},
        {"udp-send", "udp-send", "needs the device's <ip>, its <port> and the <text>"},
        {"udp-send 127.0.0.1", "udp-send", "needs the device's <port> and the <text>"},
        {"udp-send 127.0.0.1 7", "udp-send", "needs the <text> to send"},
        {"udp-send 127.0.0.1 0 x", "udp-send",
         "<port> takes a whole number from 1 to 65535, not \"0\""},
        {"udp-send 127.0.0.1 7 x --reply 0", "udp-send",
         "--reply takes a whole number from 1 to 600000, not \"0\""},
        {"udp-send 127.0.0.1 7 x --from-port", "udp-send", "--from-port needs a value"},
        {"udp-send 127.0.0.1 7 x --to 1", "udp-send", "unexpected argument --to"},
        {"udp-send 127.000.000.001.1 7 x", "udp-send", "<ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"127.000.000.001.1\""},
        {"udp-send localhost 7 x", "udp-send", "<ip> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"localhost\""},
        {"udp-send 127.0.0.1 7 x --reply 1 --reply 2", "udp-send",
         "--reply is given twice: give it once"},
        {"snmp-set", "snmp-set", "needs the device's <ip[:port]>, the <oid> and the <value>"},
        {"snmp-set 127.0.0.1", "snmp-set", "needs the <oid> and the <value>"},
        {"snmp-set 127.0.0.1 1.3.6.1.4.1.7391.1.1.0", "snmp-set", "needs the <value>"},
        // An unquoted value with a blank: its words are not shown back.
        {"snmp-set 127.0.0.1 1.3.6.1.4.1.7391.1.1.0 Key-part1 Key-part2", "snmp-set",
         "takes 3 arguments, not 4 (quote a <value> that holds blanks)"},
        {"snmp-set 127.0.0.300 1.3.6.1.4.1.7391.1.1.0 Key-5ecret", "snmp-set",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"127.0.0.300\""},
        {"snmp-set 127.0.0.1:0 1.3.6.1.4.1.7391.1.1.0 Key-5ecret", "snmp-set",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"127.0.0.1:0\""},
        {"snmp-set devnode-a 1.3.6.1.4.1.7391.1.1.0 Key-5ecret", "snmp-set",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"devnode-a\""},
        {"verify", "verify", "needs the device's <ip[:port]>"},
        {"verify 127.0.0.300", "verify",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"127.0.0.300\""},
        {"verify 127.1:161", "verify",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"127.1:161\""},
        {"verify 127.0.0.1:65536", "verify",
         "<ip[:port]> takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
         ":<port> (1 to 65535), not \"127.0.0.1:65536\""},
        // A password given as an argument is not shown back.
        {"verify 127.0.0.1 S3cret-pw", "verify",
         "takes the device's <ip[:port]> alone: the password goes on standard input"},
    };
    // Fetched once before the loop, as several rows compare with it and a call starts a process.
    const std::string general = GeneralHelp();
    for (const Case& c : cases) {
        // Cut to 80 characters because the row with 129 peers is about 2,000 characters long and
        // would bury the failure message.
        SCOPED_TRACE(c.arguments.substr(0, 80));
        const ToolRun run = Host(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        if (c.command.empty()) {
            // An empty command line thus gives "xodvnt-host: no command given", a line break and
            // then the full general help, not just its first line.
            EXPECT_EQ(run.errors, "xodvnt-host: " + c.what + "\n" + general);
        } else {
            // Here the command's name joins the prefix and one usage line follows, as in
            // "xodvnt-host device: --read needs a value" and then the usage of device. Anything
            // printed after that line fails the test.
            EXPECT_EQ(run.errors,
                      "xodvnt-host " + c.command + ": " + c.what + "\n" + UsageLine(c.command));
        }
    }
}

// A TCP port on 127.0.0.1 that nothing listens on (bound once, then freed).
std::string ClosedTcpPort() {
    // Winsock has to be started before the first socket call in the process, or ::socket fails.
    xotest::StartWinsock();
    // The socket is bound but never listens, and its owner closes it on return. The caller then
    // holds the number of a port that refuses connections.
    xodvnt::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // Zeroing leaves sin_port at 0, which asks the system to choose a free port in bind.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // getsockname reads this as the room in local and writes back the length used. That call is
    // what puts the chosen port into local.
    int length = sizeof(local);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length);
    // The port is stored in network byte order; without ntohs the text would name another port.
    return std::to_string(::ntohs(local.sin_port));
}

// Failures with no device, or a silent one, at the other end. The test
// network's hosts file knows devnode-a but no other name, and its adapters
// are on 192.0.2.0/24 and 198.51.100.0/24.
TEST(HostToolCommandLine, FailuresSayWhyOnStandardError) {
    // Both ports are settled before the table is built, because the expected messages repeat them.
    const std::string tcp = ClosedTcpPort();
    const std::string silent = "127.0.0.1:" + std::to_string(xotest::FreeUdpPort());
    // 4 characters and 252 more, one above the 255 that the expected message gives as the limit.
    const std::string key = "Key-" + std::string(252, 'k');  // 256 characters
    struct Case {
        std::string arguments;
        std::string input;  // for verify
        std::string errors;
    };
    // These arguments are well formed, so the tool gets past its usage checks and fails in the
    // operation. The messages about a value give its length, 10 for "Key-5ecret", and not the
    // value itself. The result in parentheses is 0 in all rows but verify, where it is -1.
    const Case cases[] = {
        {"device 127.0.0.1 " + tcp, "",
         "xodvnt-host device: cannot connect to 127.0.0.1:" + tcp +
             ": no device listens there (result 0)\n"},
        {"resolve devnode-none", "",
         "xodvnt-host resolve: \"devnode-none\" does not resolve to an IPv4 address (not in the "
         "hosts "
         "file or DNS) (result 0)\n"},
        {"adapter 203.0.113.9", "",
         "xodvnt-host adapter: no local adapter is on the subnet of 203.0.113.9 (result 0)\n"},
        {"snmp-set " + silent + " 1.3.6.1.4.1.7391.1.1.0 Key-5ecret", "",
         "xodvnt-host snmp-set: value of 10 characters not taken: the device at " + silent +
             " refused the value or gave no answer within 2800 ms; --trace shows which (result "
             "0)\n"},
        {"snmp-set " + silent + " 1.3.6.1.4.1.7391.1.1.0 " + key, "",
         "xodvnt-host snmp-set: value of 256 characters not taken: the value has 256 characters, "
         "more "
         "than the 255 a set carries (result 0)\n"},
        {"snmp-set " + silent + " enterprises.7391 Key-5ecret", "",
         "xodvnt-host snmp-set: value of 10 characters not taken: enterprises.7391 is not an "
         "object "
         "identifier (dotted decimal, such as 1.3.6.1.4.1.7391.1.1.0) (result 0)\n"},
        {"verify " + silent, "S3cret-pw\n",
         "xodvnt-host verify: not verified: no answer from " + silent +
             " within 2800 ms (result -1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.substr(0, 80));
        // One call serves all rows: verify gets its password on standard input, and the other
        // commands get an empty input.
        const ToolRun run =
            xotest::RunProgramWithInput("xodvnt-host.exe", c.arguments, c.input, 20000, false);
        // Exit code 1 sets a failed operation apart from the 2 of a bad argument. The exact
        // comparison of errors below also shows that no usage text follows.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
    }
}

// A host tool whose folder lacks DeZaZURA.dll: SNMP cannot work, and the
// tool says so rather than blaming the device.
TEST(HostToolCommandLine, MissingSnmpLibraryIsNamed) {
    // The folder must hold XODVNT.dll but not DeZaZURA.dll. With both present, the commands would
    // get as far as the network and the expected messages would differ.
    const std::string tool = "..\\hosts\\host-tool-without-snmp\\xodvnt-host.exe";
    // Nothing is set up to answer on this port, so the tool has a silent device it could wrongly
    // blame: the message must name the missing DLL, not an answer that did not come.
    const std::string agent = "127.0.0.1:" + std::to_string(xotest::FreeUdpPort());
    ToolRun run =
        xotest::RunProgram(tool, "snmp-set " + agent + " 1.3.6.1.4.1.7391.1.1.0 Key-5ecret", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(
        run.errors,
        "xodvnt-host snmp-set: value of 10 characters not taken: SNMP is not available: there is "
        "no DeZaZURA.dll beside XODVNT.dll (result 0)\n");
    // The same cause is told through the second SNMP command, which takes the password from
    // standard input and ends with result -1 where snmp-set has 0.
    run = xotest::RunProgramWithInput(tool, "verify " + agent, "S3cret-pw\n", 20000, false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(
        run.errors,
        "xodvnt-host verify: not verified: SNMP is not available: there is no DeZaZURA.dll beside "
        "XODVNT.dll (result -1)\n");
}

// A host tool without XODVNT.dll beside it: help, version and usage errors
// need no library; a command that does says where the library belongs.
TEST(HostToolCommandLine, MissingLibraryIsNamedAndHelpNeedsNone) {
    // This folder has to stay without XODVNT.dll. The first three runs must work all the same, so
    // the tool may not load the library before it has dealt with help, version and arguments.
    const std::string tool = "..\\hosts\\host-tool-alone\\xodvnt-host.exe";
    ToolRun run = xotest::RunProgram(tool, "--version", false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, std::string("xodvnt-host ") + XODVNT_VERSION_STRING + "\n");
    run = xotest::RunProgram(tool, "device --help", false);
    EXPECT_EQ(run.exitCode, 0);
    // The reference comes from the tool in its usual place, so the help must not vary with the
    // library being there or not.
    EXPECT_EQ(run.output, Host("device --help").output);
    run = xotest::RunProgram(tool, "device 127.0.0.1", false);
    EXPECT_EQ(run.exitCode, 2);
    // Only the complaint is compared; the usage line after it is covered by the table of usage
    // errors.
    EXPECT_EQ(FirstLine(run.errors), "xodvnt-host device: needs the device's <port> after 127.0.0.1\n");

    // hostname is complete without arguments, so no usage error can end the run before the library
    // is needed.
    run = xotest::RunProgram(tool, "hostname", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    // The message holds the full path of the DLL, which depends on where the tree lies. The test
    // therefore fixes the text before it and the text from the tool's own folder onwards, and
    // leaves the part between open.
    const std::string start = "xodvnt-host: cannot load ";
    // The system's words with the number (Wine's text for 126).
    const std::string end =
        "\\host-tool-alone\\XODVNT.dll (Module not found, error 126): XODVNT.dll, with the DLLs "
        "it uses, belongs "
        "beside xodvnt-host.exe\n";
    EXPECT_EQ(run.errors.rfind(start, 0), 0u) << run.errors;
    // Must stop the test when it fails: with errors shorter than end, the unsigned subtraction
    // below would wrap to a huge position and substr would throw.
    ASSERT_GE(run.errors.size(), end.size()) << run.errors;
    EXPECT_EQ(run.errors.substr(run.errors.size() - end.size()), end);
}

}  // namespace
