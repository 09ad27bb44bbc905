// The simulator's SNMP side: an agent on one loopback address and port that
// answers get, get-next and set requests (v1 and v2c) from a small store.
//   --snmp <ip>:<port> [community=<name>] [string:<oid>=<text>]
//          [readonly:<oid>=<text>] [integer:<oid>=<n>]
//          [password=<text> [scheme=0|1|none|<n>]]
// password= gives the device its password objects (scheme 0 unless scheme=
// says otherwise; none: a device without the version object). Nothing it
// prints carries a value or the password: values may be keys.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "loopback_endpoint.h"
#include "simulator_output.h"
#include "simulator_side.h"
#include "snmp_agent_store.h"
#include "snmp_codec.h"
#include "socket_wait.h"
#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

struct SnmpAgent {
    xodvnt::UniqueSocket socket;
    std::string community = "copperly";
    SnmpAgentStore store;
};

DWORD WINAPI Serve(LPVOID parameter) {
    std::unique_ptr<SnmpAgent> agent(static_cast<SnmpAgent*>(parameter));
    std::vector<uint8_t> buffer(65536);
    while (!StopRequested()) {
        const SOCKET s = agent->socket.get();
        if (xodvnt::WaitForSocket(s, xodvnt::Readiness::kReadable, 50) <= 0) continue;
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int got = ::recvfrom(s, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) continue;
        snmpcodec::Message request, response;
        if (snmpcodec::DecodeMessage(buffer.data(), std::size_t(got), request) != snmpcodec::Status::kOk) {
            continue;
        }
        if (!agent->store.Answer(agent->community, request, response)) continue;
        std::vector<uint8_t> reply;
        if (snmpcodec::EncodeMessage(response, reply) != snmpcodec::Status::kOk) continue;
        ::sendto(s, reinterpret_cast<const char*>(reply.data()), int(reply.size()), 0,
                 reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    return 0;  // the agent, and its socket, go with `agent`
}

// "<kind>:<oid>=<value>" into the store.
bool ParseObject(const std::string& word, SnmpAgentStore& store) {
    const std::size_t colon = word.find(':');
    const std::size_t equals = word.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) return false;
    const std::string kind = word.substr(0, colon);
    snmpcodec::Oid oid;
    if (!snmpcodec::ParseOid(word.substr(colon + 1, equals - colon - 1).c_str(), oid)) return false;
    const std::string value = word.substr(equals + 1);
    if (kind == "string" || kind == "readonly") {
        store.Put(oid, snmpcodec::Value::OctetString(value), kind == "string");
        return true;
    }
    if (kind == "integer") {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0') return false;
        store.Put(oid, snmpcodec::Value::Integer(int32_t(n)), true);
        return true;
    }
    return false;
}

bool StartSnmp(const std::vector<std::string>& args, std::string& error) {
    if (args.empty()) {
        error = "needs <ip>:<port>";
        return false;
    }
    sockaddr_in local;
    // A port of its own: the agent does not say which one it would be given.
    if (!ParseLoopbackEndpoint(args[0], local) || local.sin_port == 0) {
        error = "bad loopback endpoint " + args[0];
        return false;
    }
    std::unique_ptr<SnmpAgent> agent(new SnmpAgent);
    bool hasPassword = false;
    std::string password;
    std::string scheme = "0";
    bool hasScheme = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind("community=", 0) == 0) {
            agent->community = args[i].substr(10);
        } else if (args[i].rfind("password=", 0) == 0) {
            hasPassword = true;
            password = args[i].substr(9);
        } else if (args[i].rfind("scheme=", 0) == 0) {
            hasScheme = true;
            scheme = args[i].substr(7);
        } else if (!ParseObject(args[i], agent->store)) {
            error = "bad option " + args[i].substr(0, args[i].find('='));
            return false;
        }
    }
    if (hasScheme && !hasPassword) {
        error = "scheme= needs password=";
        return false;
    }
    if (hasPassword && !agent->store.ConfigurePassword(password, scheme)) {
        error = "bad option scheme (0, 1, none or a whole number)";
        return false;
    }
    ::SecureZeroMemory(&password[0], password.size());
    agent->socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!agent->socket ||
        ::bind(agent->socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        error = "cannot bind " + args[0] + " (" + xohost::SystemErrorText(::WSAGetLastError()) + ")";
        return false;
    }
    const xodvnt::UniqueHandle thread(::CreateThread(nullptr, 0, Serve, agent.get(), 0, nullptr));
    if (!thread) {
        error = "cannot start the agent thread";
        return false;
    }
    agent.release();  // the agent's thread owns it now
    Say("snmp: agent on %s\n", args[0].c_str());
    return true;
}

}  // namespace

const SimulatorSide kSnmpSide = {
    "snmp",
    "<ip>:<port> [community=<name>] [string:<oid>=<text>] [readonly:<oid>=<text>]\n"
    "        [integer:<oid>=<n>] [password=<text> [scheme=0|1|none|<n>]]",
    "      A device's SNMP agent (v1 and v2c: get, get-next, set) on a loopback address and\n"
    "      port of its own; it answers only its community (default \"copperly\"). Preset\n"
    "      objects under 1.3.6.1.4.1.7391: 1.1.0 and 1.2.0 writable empty strings, 1.3.0\n"
    "      the read-only string \"fixed\", 1.4.0 the writable integer 42; string:, readonly:\n"
    "      and integer: add or replace objects, and a set of a string anywhere under the\n"
    "      subtree makes it. password= gives the device password objects: scheme 0 (the\n"
    "      password set at 1.3.6.1.4.1.7391.2.4.3.1240.1.6.0) unless scheme= says 1 (challenge\n"
    "      and response), none (scheme 0 without the version object) or another version.\n"
    "      Reports \"snmp: agent on <ip>:<port>\"; never a value or the password.\n",
    StartSnmp};

}  // namespace devsim
