// xodvnt-host: a command-line host of XODVNT.dll, to try the library by hand.
//   xodvnt-host [--trace] [--trace-file PATH] <command> [arguments...]
// --trace shows the library's trace on standard error, --trace-file appends
// it to a file (both through XoDbgOut.dll beside the tool).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_command.h"
#include "trace_command.h"

namespace xohost {
namespace {

// In the order --help lists them.
const HostCommand* const kCommands[] = {
    &kDemoCommand,     &kDeviceCommand,  &kHostNameCommand, &kLocalAddressCommand,
    &kResolveCommand,  &kAdapterCommand, &kListenCommand,   &kUdpSendCommand,
    &kSnmpSetCommand,  &kVerifyCommand,
    &kTraceCommand,
};

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: xodvnt-host [--trace] [--trace-file PATH] <command> [arguments...]\n"
                 "commands:\n");
    constexpr int kUsageWidth = 36;
    for (const HostCommand* command : kCommands) {
        if (std::strlen(command->usage) <= kUsageWidth) {
            std::fprintf(stderr, "  %-10s %-*s %s\n", command->name, kUsageWidth, command->usage,
                         command->summary);
        } else {  // a long usage gets a line of its own, the summary goes under it
            std::fprintf(stderr, "  %-10s %s\n  %-10s %-*s %s\n", command->name, command->usage,
                         "", kUsageWidth, "", command->summary);
        }
    }
}

}  // namespace
}  // namespace xohost

int main(int argc, char** argv) {
    using namespace xohost;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            // Read by XoDbgOut.dll when the library opens its trace.
            ::SetEnvironmentVariableA("XODBGOUT_STDERR", "1");
        } else if (std::strcmp(argv[i], "--trace-file") == 0 && i + 1 < argc) {
            ::SetEnvironmentVariableA("XODBGOUT_FILE", argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        } else {
            std::fprintf(stderr, "xodvnt-host: unknown option %s\n", argv[i]);
            PrintUsage();
            return 2;
        }
    }
    if (i >= argc) {
        PrintUsage();
        return 2;
    }
    const HostCommand* command = nullptr;
    for (const HostCommand* c : kCommands) {
        if (std::strcmp(c->name, argv[i]) == 0) command = c;
    }
    if (command == nullptr) {
        std::fprintf(stderr, "xodvnt-host: unknown command %s\n", argv[i]);
        PrintUsage();
        return 2;
    }
    HostSession session;
    std::string error;
    if (!session.Load(error)) {
        std::fprintf(stderr, "xodvnt-host: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> args(argv + i + 1, argv + argc);
    const int rc = command->run(session, args);
    std::fflush(stdout);
    return rc;
}
