// snmp-set: one SNMP string send. The value may be a key: it is passed on
// and never printed.
#include <cctype>
#include <cstdio>

#include "command_report.h"
#include "dotted_ipv4.h"
#include "host_command.h"
#include "load_error_watch.h"
#include "snmp_failure.h"

namespace xohost {
namespace {

// What the library sends at most (the SNMP record's value and OID fields).
constexpr std::size_t kMaxValueChars = 255;
constexpr std::size_t kMaxOidChars = 511;

// Dotted decimal with at least two arcs, an optional leading '.'.
bool IsDottedOid(const std::string& oid) {
    std::size_t at = oid.size() > 0 && oid[0] == '.' ? 1 : 0;
    int arcs = 0;
    while (at < oid.size()) {
        const std::size_t start = at;
        while (at < oid.size() && std::isdigit(static_cast<unsigned char>(oid[at]))) ++at;
        if (at == start) return false;
        ++arcs;
        if (at < oid.size() && (oid[at] != '.' || ++at == oid.size())) return false;
    }
    return arcs >= 2;
}

// Why a set that gave XODVNT_FAILED did not go through, as far as the tool
// can tell; the trace tells the rest. `load` is the Load result the trace
// showed, 0 when it showed none.
std::string WhyNotTaken(const std::string& device, const std::string& oid,
                        const std::string& value, int32_t load) {
    if (value.size() > kMaxValueChars) {
        return Text("the value has %u characters, more than the %u a set carries",
                    unsigned(value.size()), unsigned(kMaxValueChars));
    }
    if (oid.size() > kMaxOidChars) {
        return Text("the OID has %u characters, more than %u", unsigned(oid.size()),
                    unsigned(kMaxOidChars));
    }
    if (!IsDottedOid(oid))
        return oid +
               " is not an object identifier (dotted decimal, such as 1.3.6.1.4.1.7391.1.1.0)";
    const std::string unavailable = SnmpUnavailableReason();
    if (!unavailable.empty()) return unavailable;
    const std::string words = LoadResultWords(load);
    if (!words.empty()) return words;
    return Text(
        "the device at %s refused the value or gave no answer within %d ms; "
        "--trace shows which",
        device.c_str(), kSnmpAnswerWaitMs);
}

int RunSnmpSet(HostSession& session, const std::vector<std::string>& args) {
    // The words past the third may be the rest of an unquoted value: never shown back.
    if (args.size() > 3) {
        return UsageError(kSnmpSetCommand,
                          Text("takes 3 arguments, not %u (quote a <value> that holds blanks)",
                               unsigned(args.size())));
    }
    if (args.size() < 3) {
        static const char* const kMissing[] = {
            "needs the device's <ip[:port]>, the <oid> and the <value>",
            "needs the <oid> and the <value>", "needs the <value>"};
        return UsageError(kSnmpSetCommand, kMissing[args.size()]);
    }
    const std::string& device = args[0];
    if (!IsAgentAddress(device)) return UsageError(kSnmpSetCommand, NotAgentAddress("<ip[:port]>", device));
    const std::string& oid = args[1];
    const std::string& value = args[2];
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    int32_t load = 0;
    int32_t result = XODVNT_FAILED;
    {
        const LoadErrorWatch watch(session.traceFile());
        result = session->SnmpStringSend(client, device.c_str(), oid.c_str(), value.c_str());
        if (result != XODVNT_OK && !watch.LastLoadError(load)) load = 0;
    }
    if (result != XODVNT_OK) {
        const std::string why = WhyNotTaken(device, oid, value, load);
        const std::string loadResult =
            LoadResultWords(load).empty() ? "" : Text("SNMP result %d, ", int(load));
        return Failure(kSnmpSetCommand, Text("value of %u characters not taken: %s (%sresult %d)",
                                             unsigned(value.size()), why.c_str(),
                                             loadResult.c_str(), int(result)));
    }
    PrintLine("snmp-set %s %s: value of %u characters taken\n", device.c_str(), oid.c_str(),
              static_cast<unsigned>(value.size()));
    return kExitDone;
}

}  // namespace

const HostCommand kSnmpSetCommand = {
    "snmp-set", "<ip[:port]> <oid> <value>",
    "set a string value on a device (the value is not shown)", RunSnmpSet,
    "  <ip[:port]>  the device's SNMP agent: a dotted IPv4 address, port 161 unless given\n"
    "  <oid>        the object, dotted decimal (such as 1.3.6.1.4.1.7391.1.1.0)\n"
    "  <value>      the text to set, at most 255 characters; never printed nor traced\n"};

}  // namespace xohost
