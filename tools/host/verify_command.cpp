// verify: one password verification. The password comes from standard input
// (typed without echo at a console), never from the command line, and is
// never printed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_report.h"
#include "dotted_ipv4.h"
#include "host_command.h"
#include "interrupt.h"
#include "load_error_watch.h"
#include "snmp_failure.h"

namespace xohost {
namespace {

constexpr std::size_t kMaxLine = 4096;  // far past what any device takes

// One line of standard input without its line end; false when nothing could
// be read at all. At a console the typed characters are not shown. An
// interrupt while it waits ends the process: nothing is open yet.
bool ReadPassword(std::string& password) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(input, &mode) != 0;
    if (console) {
        std::fprintf(stderr, "Password: ");
        std::fflush(stderr);
        ::SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    }
    bool any = false;
    {
        const EndAtOnceOnInterrupt endAtOnce("xodvnt-host verify: interrupted\n",
                                             console ? input : nullptr, mode);
        char c = 0;
        DWORD count = 0;
        while (::ReadFile(input, &c, 1, &count, nullptr) && count == 1) {
            any = true;
            if (c == '\n') break;
            if (password.size() < kMaxLine) password.push_back(c);
        }
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (console) {
        ::SetConsoleMode(input, mode);
        std::fprintf(stderr, "\n");
    }
    return any;
}

// The words for a result other than XODVNT_VERIFIED, with the result.
std::string NotVerified(const std::string& device, int32_t result) {
    const bool status = result >= XODVNT_DEVICE_STATUS_MIN && result <= XODVNT_DEVICE_STATUS_MAX;
    // Below -4 the result is DeZaZURA.dll's Load result, passed on.
    std::string why = LoadResultWords(result);
    if (why.empty()) why = xodvnt_verify_result_text(result);
    if (result == XODVNT_VERIFY_UNAVAILABLE) {
        why = SnmpUnavailableReason();
        if (why.empty()) {
            why = Text("no answer from %s within %d ms", device.c_str(), kSnmpAnswerWaitMs);
        }
    }
    return Text("not verified: %s (%s %d)", why.c_str(), status ? "status" : "result", int(result));
}

int RunVerify(HostSession& session, const std::vector<std::string>& args) {
    // A second argument may be the password itself: never shown back.
    if (args.size() > 1) {
        return UsageError(
            kVerifyCommand,
            "takes the device's <ip[:port]> alone: the password goes on standard input");
    }
    if (args.empty()) return UsageError(kVerifyCommand, "needs the device's <ip[:port]>");
    // Before the password is read: a bad address never costs the user a typed password.
    if (!IsAgentAddress(args[0])) return UsageError(kVerifyCommand, NotAgentAddress("<ip[:port]>", args[0]));
    std::string password;
    if (!ReadPassword(password)) {
        return UsageError(kVerifyCommand, "no password on standard input (give it one line)");
    }
    ClientHandle client = session.client();
    int32_t result = XODVNT_VERIFIED;
    if (client != nullptr) {
        result = session->SnmpVerifyPassword(client, args[0].c_str(), password.c_str());
    }
    ::SecureZeroMemory(&password[0], password.size());
    if (client == nullptr) return kExitFailed;
    if (result != XODVNT_VERIFIED) return Failure(kVerifyCommand, NotVerified(args[0], result));
    PrintLine("verified\n");
    return kExitDone;
}

}  // namespace

const HostCommand kVerifyCommand = {
    "verify", "<ip[:port]>", "verify the device password read from standard input", RunVerify,
    "  <ip[:port]>     the device's SNMP agent: a dotted IPv4 address, port 161 unless given\n"
    "  standard input  the password: its first line (at a console, typed without echo);\n"
    "                  never an argument, never printed nor traced\n"};

}  // namespace xohost
