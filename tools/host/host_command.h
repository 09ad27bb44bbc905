// One command of the host tool (xodvnt-host): each is defined in a file of
// its own, and main.cpp lists them in the order --help shows.
#pragma once

#include <string>
#include <vector>

#include "host_session.h"

namespace xohost {

struct HostCommand {
    const char* name;     // xodvnt-host <name> ...
    const char* usage;    // the arguments, for --help
    const char* summary;  // one line
    // Returns the process exit code: kExitDone, kExitFailed or kExitUsage
    // (main turns any of them into kExitInterrupted after an interrupt).
    int (*run)(HostSession& session, const std::vector<std::string>& args);
    // The arguments and options, one "  NAME  meaning (default)" line each,
    // for "<command> --help"; null when the usage says it all.
    const char* options = nullptr;
};

// The exit codes of every command.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // after Ctrl-C or Ctrl-Break

extern const HostCommand kDemoCommand;
extern const HostCommand kDeviceCommand;
extern const HostCommand kHostNameCommand;
extern const HostCommand kLocalAddressCommand;
extern const HostCommand kResolveCommand;
extern const HostCommand kAdapterCommand;
extern const HostCommand kSnmpSetCommand;
extern const HostCommand kListenCommand;
extern const HostCommand kUdpSendCommand;
extern const HostCommand kVerifyCommand;
extern const HostCommand kSnmpCredentialsCommand;

}  // namespace xohost
