// verify: one password verification through XoDvNet_SnmpVerifyPassword. The
// password comes from standard input (typed without echo at a console), never
// from the command line, and is never printed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host_command.h"

namespace xohost {
namespace {

constexpr std::size_t kMaxLine = 4096;  // far past what any device takes

// One line of standard input without its line end; false when nothing could
// be read at all. At a console the typed characters are not shown.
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
    char c = 0;
    DWORD count = 0;
    while (::ReadFile(input, &c, 1, &count, nullptr) && count == 1) {
        any = true;
        if (c == '\n') break;
        if (password.size() < kMaxLine) password.push_back(c);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (console) {
        ::SetConsoleMode(input, mode);
        std::fprintf(stderr, "\n");
    }
    return any;
}

const char* Meaning(int32_t result) {
    switch (result) {
        case -1: return "SNMP is not available, or a request was refused";
        case 2: return "the device has no such object";
        case 100: return "the password is longer than 255 characters";
        case 101: return "the response could not be computed";
        case 102: return "the crypto library RIRODEV.DLL could not be bound";
        case 108: return "the device reports a password version this library does not know";
        default: return result < 0 ? "the exchange with the device failed" : "the device refused it";
    }
}

int RunVerify(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: xodvnt-host verify <ip[:port]> (the password is read from standard input)\n");
        return 2;
    }
    std::string password;
    if (!ReadPassword(password)) {
        std::fprintf(stderr, "verify: no password on standard input\n");
        return 2;
    }
    ClientHandle client = session.client();
    int32_t result = 0;
    if (client != nullptr) result = session->SnmpVerifyPassword(client, args[0].c_str(), password.c_str());
    ::SecureZeroMemory(&password[0], password.size());
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    if (result == 0) {
        std::printf("verified\n");
        return 0;
    }
    std::printf("not verified: %d (%s)\n", static_cast<int>(result), Meaning(result));
    return 1;
}

}  // namespace

const HostCommand kVerifyCommand = {"verify", "<ip[:port]>",
                                    "verify the device password read from standard input", RunVerify};

}  // namespace xohost
