// Address services from the command line: hostname, localaddr, resolve
// <name>, adapter <device-ip>. Each prints the library's answer or says that
// the call failed (the trace tells why).
#include <cstdio>

#include "host_command.h"

namespace xohost {
namespace {

// Room for any host name the platform gives, and for every dotted address.
constexpr int32_t kNameBufferSize = 260;

int Report(int32_t result, const char* what, const char* text) {
    if (result != 1) {
        std::printf("%s failed (buffer [%s])\n", what, text);
        return 1;
    }
    std::printf("%s\n", text);
    return 0;
}

int RunHostName(HostSession& session, const std::vector<std::string>& args) {
    if (!args.empty()) return 2;
    char name[kNameBufferSize] = {};
    return Report(session->GetLocalHost(session.client(), name, sizeof(name)),
                  "XoDvNet_GetLocalHost", name);
}

int RunLocalAddress(HostSession& session, const std::vector<std::string>& args) {
    if (!args.empty()) return 2;
    char address[16] = {};
    return Report(session->GetLocalAddress(session.client(), address, sizeof(address)),
                  "XoDvNet_GetLocalAddress", address);
}

int RunResolve(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    char address[16] = {};
    return Report(
        session->GetAddressByName(session.client(), args[0].c_str(), address, sizeof(address)),
        "XoDvNet_GetAddressByName", address);
}

int RunAdapter(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    char address[16] = {};
    return Report(
        session->GetLocalAddressEx(session.client(), args[0].c_str(), address, sizeof(address)),
        "XoDvNet_GetLocalAddressEx", address);
}

}  // namespace

const HostCommand kHostNameCommand = {"hostname", "", "print the local host name", RunHostName};
const HostCommand kLocalAddressCommand = {
    "localaddr", "", "print the address the host name resolves to", RunLocalAddress};
const HostCommand kResolveCommand = {"resolve", "<name>", "resolve a host name to dotted IPv4 text",
                                     RunResolve};
const HostCommand kAdapterCommand = {
    "adapter", "<device-ip>", "print the local adapter address on the device's subnet", RunAdapter};

}  // namespace xohost
