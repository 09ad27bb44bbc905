// Device simulator: plays one or more devices on loopback for the tests, the
// benchmarks and anyone trying the library.
//   devsim [--seconds N] [--log FILE] --<side> <options...> [--<side> <options...>]
// Reports "ready" on its own line once every side listens, then serves until
// its standard input closes, N seconds pass (a whole number; 0: no limit) or
// Ctrl-C comes. Its reports go to standard error, or to FILE.
#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulator_output.h"
#include "simulator_side.h"
#include "unique_resource.h"
#include "xodvnt_version.h"

namespace devsim {
namespace {

// In the order --help lists them.
const SimulatorSide* const kSides[] = {&kTcpSide, &kSnmpSide, &kUdpSide};

constexpr int kExitStopped = 0;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

constexpr char kUsageLine[] =
    "usage: devsim [--seconds N] [--log FILE] --<side> <options...> [--<side> <options...>]...\n";

std::atomic<bool> g_stop{false};
std::atomic<bool> g_interrupted{false};

const SimulatorSide* FindSide(const std::string& name) {
    for (const SimulatorSide* side : kSides) {
        if (name == side->name) return side;
    }
    return nullptr;
}

void PrintHelp() {
    std::printf("%s", kUsageLine);
    std::printf(
        "       devsim --help | -h | help | --version\n"
        "Plays devices on loopback addresses (127.0.0.0/8 only), for the tests and for trying\n"
        "XODVNT by hand. Once every side listens it reports \"ready\", then serves until its\n"
        "standard input closes (end of file: Ctrl-D at a terminal, the end of a pipe; with\n"
        "input from /dev/null or NUL it stops right after \"ready\"), until --seconds pass, or\n"
        "until Ctrl-C.\n"
        "options:\n"
        "  --seconds N  stop after N whole seconds (default 0: no limit)\n"
        "  --log FILE   append the reports to FILE (default: standard error)\n"
        "Reports (\"ready\", each side's address, connections and datagrams) are whole lines,\n"
        "one write each. Values and passwords are never reported.\n"
        "sides (each as often as wanted; every one is a device of its own):\n");
    for (const SimulatorSide* side : kSides) {
        std::printf("  --%s %s\n%s", side->name, side->usage, side->details);
    }
    std::printf(
        "exit codes: 0 stopped, 2 bad arguments or a side could not start, 130 interrupted\n");
}

// What is wrong, then how the program or the side is used, on standard error.
int UsageError(const std::string& what, const SimulatorSide* side = nullptr) {
    std::fprintf(stderr, "devsim: %s\n", what.c_str());
    if (side != nullptr) {
        std::fprintf(stderr, "usage: devsim [--seconds N] [--log FILE] --%s %s\n", side->name,
                     side->usage);
    } else {
        std::fprintf(stderr, "%s", kUsageLine);
        for (const SimulatorSide* s : kSides) {
            std::fprintf(stderr, "  --%s %s\n", s->name, s->usage);
        }
    }
    std::fprintf(stderr, "\"devsim --help\" tells more.\n");
    return kExitUsage;
}

// A whole number of seconds, digits only; 0 means no limit.
bool ParseSeconds(const char* text, ULONGLONG& out) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 9) return false;
    ULONGLONG value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + ULONGLONG(text[i] - '0');
    }
    out = value;
    return true;
}

DWORD WINAPI WatchInput(LPVOID) {
    char buffer[64];
    DWORD count = 0;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    while (::ReadFile(input, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    }
    g_stop = true;
    return 0;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = true;
    g_stop = true;
    return TRUE;
}

// --help, --version and --log take effect before any side starts, wherever
// they stand (a side's own words never begin with "--"); "help" and "-h" only
// as the first word, since a side may take them as values. Returns -1 to go
// on, or the exit code.
int TakeProgramOptions(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintHelp();
        return kExitStopped;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help") {
            PrintHelp();
            return kExitStopped;
        }
        if (word == "--version") {
            std::printf("devsim %s\n", XODVNT_VERSION_STRING);
            return kExitStopped;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") != 0) continue;
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("--log needs a FILE");
        std::string error;
        if (!OpenReportFile(argv[i + 1], error)) return UsageError("--log: " + error);
    }
    return -1;
}

}  // namespace

bool StopRequested() { return g_stop.load(); }

}  // namespace devsim

int main(int argc, char** argv) {
    using namespace devsim;
    const int early = TakeProgramOptions(argc, argv);
    if (early >= 0) return early;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fprintf(stderr, "devsim: cannot start Windows Sockets\n");
        return kExitUsage;
    }
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    ULONGLONG seconds = 0;
    int started = 0;
    for (int i = 1; i < argc;) {
        const std::string word = argv[i];
        if (word == "--log") {
            i += 2;  // taken above
            continue;
        }
        if (word == "--seconds") {
            if (i + 1 >= argc) return UsageError("--seconds needs a whole number");
            if (!ParseSeconds(argv[i + 1], seconds)) {
                return UsageError(std::string("--seconds takes a whole number >= 0, not ") +
                                  argv[i + 1]);
            }
            i += 2;
            continue;
        }
        const SimulatorSide* side = word.rfind("--", 0) == 0 ? FindSide(word.substr(2)) : nullptr;
        if (side == nullptr) {
            return UsageError(word.rfind("--", 0) == 0
                                  ? "unknown option " + word
                                  : "unexpected argument " + word +
                                        " (a side begins with --tcp, --snmp or --udp)");
        }
        std::vector<std::string> args;
        for (++i; i < argc && !(argv[i][0] == '-' && argv[i][1] == '-'); ++i) {
            args.push_back(argv[i]);
        }
        std::string error;
        if (!side->start(args, error)) {
            return UsageError("--" + std::string(side->name) + ": " + error, side);
        }
        ++started;
    }
    if (started == 0) return UsageError("no side given: nothing to play");
    Say("ready\n");

    const xodvnt::UniqueHandle watcher(::CreateThread(nullptr, 0, WatchInput, nullptr, 0, nullptr));
    if (!watcher) {
        // Nothing would see its input close.
        std::fprintf(stderr, "devsim: cannot start a thread\n");
        return kExitUsage;
    }
    const ULONGLONG end = seconds > 0 ? ::GetTickCount64() + seconds * 1000 : 0;
    while (!StopRequested() && (end == 0 || ::GetTickCount64() < end)) ::Sleep(20);
    g_stop = true;
    ::Sleep(50);  // let the sides see the flag
    if (g_interrupted) {
        Say("interrupted\n");
        return kExitInterrupted;
    }
    return kExitStopped;
}
