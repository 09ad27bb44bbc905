// snmp-set: one SNMP string send through XoDvNet_SnmpStringSend. The value
// may be a key: it is passed on and never printed.
#include <cstdio>

#include "host_command.h"

namespace xohost {
namespace {

int RunSnmpSet(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    const std::string& device = args[0];
    const std::string& oid = args[1];
    const std::string& value = args[2];
    ClientHandle client = session.client();
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    const int32_t result = session->SnmpStringSend(client, device.c_str(), oid.c_str(), value.c_str());
    std::printf("snmp-set %s %s: value of %u characters %s\n", device.c_str(), oid.c_str(),
                static_cast<unsigned>(value.size()), result == 1 ? "taken" : "not taken");
    return result == 1 ? 0 : 1;
}

}  // namespace

const HostCommand kSnmpSetCommand = {"snmp-set", "<ip[:port]> <oid> <value>",
                                     "set a string value on a device (the value is not shown)",
                                     RunSnmpSet};

}  // namespace xohost
