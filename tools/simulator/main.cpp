// Device simulator: plays one or more devices on loopback for the tests, the
// benchmarks and anyone trying the library.
//   devsim [--seconds N] --<side> <options...> [--<side> <options...>]
// Prints "ready" on its own line once every side listens, then serves until
// its standard input closes or N seconds pass (a whole number; 0: no limit).
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulator_side.h"
#include "unique_resource.h"

namespace devsim {
namespace {

// In the order --help lists them.
const SimulatorSide* const kSides[] = {&kTcpSide, &kSnmpSide, &kUdpSide};

std::atomic<bool> g_stop{false};

const SimulatorSide* FindSide(const std::string& name) {
    for (const SimulatorSide* side : kSides) {
        if (name == side->name) return side;
    }
    return nullptr;
}

void PrintUsage() {
    std::fprintf(stderr, "usage: devsim [--seconds N] --<side> <options...> ...\nsides:\n");
    for (const SimulatorSide* side : kSides) {
        std::fprintf(stderr, "  --%s %s\n", side->name, side->usage);
    }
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

}  // namespace

bool StopRequested() { return g_stop.load(); }

}  // namespace devsim

int main(int argc, char** argv) {
    using namespace devsim;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fprintf(stderr, "devsim: cannot start Windows Sockets\n");
        return 2;
    }
    ULONGLONG seconds = 0;
    int started = 0;
    for (int i = 1; i < argc;) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            PrintUsage();
            return 0;
        }
        if (word == "--seconds" && i + 1 < argc) {
            if (!ParseSeconds(argv[i + 1], seconds)) {
                std::fprintf(stderr, "devsim: --seconds takes a whole number >= 0, not %s\n",
                             argv[i + 1]);
                return 2;
            }
            i += 2;
            continue;
        }
        const SimulatorSide* side = word.rfind("--", 0) == 0 ? FindSide(word.substr(2)) : nullptr;
        if (side == nullptr) {
            std::fprintf(stderr, "devsim: unknown option %s\n", word.c_str());
            PrintUsage();
            return 2;
        }
        std::vector<std::string> args;
        for (++i; i < argc && !(argv[i][0] == '-' && argv[i][1] == '-'); ++i) args.push_back(argv[i]);
        std::string error;
        if (!side->start(args, error)) {
            std::fprintf(stderr, "devsim: --%s: %s\n", side->name, error.c_str());
            return 2;
        }
        ++started;
    }
    if (started == 0) {
        PrintUsage();
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const xodvnt::UniqueHandle watcher(::CreateThread(nullptr, 0, WatchInput, nullptr, 0, nullptr));
    if (!watcher) {
        // Nothing would see its input close.
        std::fprintf(stderr, "devsim: cannot start a thread\n");
        return 2;
    }
    const ULONGLONG end = seconds > 0 ? ::GetTickCount64() + seconds * 1000 : 0;
    while (!StopRequested() && (end == 0 || ::GetTickCount64() < end)) ::Sleep(20);
    g_stop = true;
    ::Sleep(50);  // let the sides see the flag
    return 0;
}
