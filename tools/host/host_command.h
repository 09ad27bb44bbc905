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
    // Returns the process exit code: 0 done, 1 the operation failed, 2 bad arguments.
    int (*run)(HostSession& session, const std::vector<std::string>& args);
};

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

}  // namespace xohost
