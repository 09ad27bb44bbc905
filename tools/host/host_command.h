// One command of the host tool (xodvnt-host): a file of its own registers it
// through a static HostCommandRegistrar.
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

void RegisterCommand(const HostCommand& command);

struct HostCommandRegistrar {
    explicit HostCommandRegistrar(const HostCommand& command) { RegisterCommand(command); }
};

}  // namespace xohost
