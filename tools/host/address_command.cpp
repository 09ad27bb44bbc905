// Address services from the command line: hostname, localaddr, resolve
// <name>, adapter <device-ip>. Each prints the library's answer, or says on
// standard error what could not be found (the trace tells more).
#include <cstdio>

#include "command_report.h"
#include "dotted_ipv4.h"
#include "host_command.h"

namespace xohost {
namespace {

// Room for any host name the platform gives, and for every dotted address.
constexpr int32_t kNameBufferSize = 260;

int Report(const HostCommand& command, int32_t result, const char* text,
           const std::string& failure) {
    if (result != XODVNT_OK) {
        return Failure(command, Text("%s (result %d)", failure.c_str(), int(result)));
    }
    PrintLine("%s\n", text);
    return kExitDone;
}

// Returns kExitDone when `args` holds exactly `count` arguments, else the
// usage error's exit code.
int ExpectArguments(const HostCommand& command, const std::vector<std::string>& args,
                    std::size_t count, const char* missing) {
    if (args.size() > count) return UnexpectedArgument(command, args[count]);
    if (args.size() < count) return UsageError(command, missing);
    return kExitDone;
}

int RunHostName(HostSession& session, const std::vector<std::string>& args) {
    if (const int rc = ExpectArguments(kHostNameCommand, args, 0, "")) return rc;
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    char name[kNameBufferSize] = {};
    return Report(kHostNameCommand, session->GetLocalHost(client, name, sizeof(name)), name,
                  "the local host name could not be read (is Windows Sockets available?)");
}

int RunLocalAddress(HostSession& session, const std::vector<std::string>& args) {
    if (const int rc = ExpectArguments(kLocalAddressCommand, args, 0, "")) return rc;
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    char address[16] = {};
    return Report(kLocalAddressCommand, session->GetLocalAddress(client, address, sizeof(address)),
                  address, "the local host name does not resolve to an IPv4 address");
}

int RunResolve(HostSession& session, const std::vector<std::string>& args) {
    if (const int rc = ExpectArguments(kResolveCommand, args, 1, "needs the <name> to resolve")) {
        return rc;
    }
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    char address[16] = {};
    return Report(
        kResolveCommand,
        session->GetAddressByName(client, args[0].c_str(), address, sizeof(address)), address,
        "\"" + args[0] + "\" does not resolve to an IPv4 address (not in the hosts file or DNS)");
}

int RunAdapter(HostSession& session, const std::vector<std::string>& args) {
    if (const int rc = ExpectArguments(kAdapterCommand, args, 1, "needs the <device-ip>")) {
        return rc;
    }
    if (!IsDottedIpv4(args[0])) {
        return UsageError(kAdapterCommand, NotDottedIpv4("<device-ip>", args[0]));
    }
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    char address[16] = {};
    return Report(kAdapterCommand,
                  session->GetLocalAddressEx(client, args[0].c_str(), address, sizeof(address)),
                  address,
                  "no local adapter is on the subnet of " + args[0]);
}

}  // namespace

const HostCommand kHostNameCommand = {"hostname", "", "print the local host name", RunHostName};
const HostCommand kLocalAddressCommand = {
    "localaddr", "", "print the address the host name resolves to", RunLocalAddress};
const HostCommand kResolveCommand = {
    "resolve", "<name>", "resolve a host name to dotted IPv4 text", RunResolve,
    "  <name>  a host name, looked up in the hosts file and DNS\n"};
const HostCommand kAdapterCommand = {
    "adapter", "<device-ip>", "print the local adapter address on the device's subnet", RunAdapter,
    "  <device-ip>  the device's dotted IPv4 address\n"};

}  // namespace xohost
