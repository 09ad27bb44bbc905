// The simulator's SNMP side: an agent on one loopback address and port that
// answers get, get-next and set requests (v1 and v2c) from a small store.
//   --snmp <ip>:<port> [community=<name>] [string:<oid>=<text>]
//          [readonly:<oid>=<text>] [integer:<oid>=<n>]
//          [passwordfile=<file> [scheme=0|1|none|<n>]]
//          [user=<name> auth=SHA|SHA-256|SHA-384|SHA-512 priv=AES
//           passfile=<file>]
// user= makes it an SNMPv3 device (the authoritative engine, authPriv only)
// that no longer answers v1 or v2c. passwordfile= gives the device its
// password objects (scheme 0 unless scheme= says otherwise; none: a device
// without the version object). The password and the two passphrases come
// from files, never the command line, which every process on the machine
// can read. Nothing it prints carries a value or the password: values may
// be keys.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "loopback_endpoint.h"
#include "secret_file.h"
#include "simulator_output.h"
#include "simulator_side.h"
#include "snmp_agent_store.h"
#include "credentials_file.h"
#include "snmp_codec.h"
#include "snmp_usm_agent.h"
#include "socket_wait.h"
#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

struct SnmpAgent {
    xodvnt::UniqueSocket socket;
    std::string community = "copperly";
    SnmpAgentStore store;
    std::unique_ptr<UsmAgent> usm;  // a v3 device: nothing else is answered
};

// The reply to one datagram, empty for none.
std::vector<uint8_t> Reply(SnmpAgent& agent, const uint8_t* data, std::size_t length) {
    std::vector<uint8_t> reply;
    if (agent.usm) {
        return agent.usm->Handle(data, length, [&agent](const snmpcodec::Pdu& request, snmpcodec::Pdu& response) {
            snmpcodec::Message in, out;
            in.version = snmpcodec::kVersion2c;
            in.community = agent.community;
            in.pdu = request;
            if (!agent.store.Answer(agent.community, in, out)) return false;
            response = out.pdu;
            return true;
        });
    }
    snmpcodec::Message request, response;
    if (snmpcodec::DecodeMessage(data, length, request) != snmpcodec::Status::kOk) return reply;
    if (!agent.store.Answer(agent.community, request, response)) return reply;
    if (snmpcodec::EncodeMessage(response, reply) != snmpcodec::Status::kOk) reply.clear();
    return reply;
}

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
        const std::vector<uint8_t> reply = Reply(*agent, buffer.data(), std::size_t(got));
        if (reply.empty()) continue;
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
    std::string passwordFile;
    std::string scheme = "0";
    bool hasScheme = false;
    std::string user, auth, priv, passFile, authPass, privPass;
    bool hasPassFile = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* v3Option = nullptr;
        for (auto& [name, slot] : {std::pair<const char*, std::string*>{"user=", &user}, {"auth=", &auth},
                                   {"priv=", &priv}, {"passfile=", &passFile}}) {
            if (args[i].rfind(name, 0) == 0) {
                v3Option = slot;
                *slot = args[i].substr(std::strlen(name));
            }
        }
        if (v3Option == &passFile) hasPassFile = true;
        if (v3Option != nullptr) continue;
        if (args[i].rfind("authpass=", 0) == 0 || args[i].rfind("privpass=", 0) == 0) {
            // Not even the option's value goes into the message.
            error = "passphrases are never taken on the command line (every process can read it): "
                    "give passfile=<file>";
            return false;
        }
        if (args[i].rfind("password=", 0) == 0) {
            error = "the device's password is never taken on the command line (every process can read it): "
                    "give passwordfile=<file>";
            return false;
        }
        if (args[i].rfind("community=", 0) == 0) {
            agent->community = args[i].substr(10);
        } else if (args[i].rfind("passwordfile=", 0) == 0) {
            hasPassword = true;
            passwordFile = args[i].substr(13);
        } else if (args[i].rfind("scheme=", 0) == 0) {
            hasScheme = true;
            scheme = args[i].substr(7);
        } else if (!ParseObject(args[i], agent->store)) {
            error = "bad option " + args[i].substr(0, args[i].find('='));
            return false;
        }
    }
    if (hasScheme && !hasPassword) {
        error = "scheme= needs passwordfile=";
        return false;
    }
    if (hasPassword) {
        std::string password;
        if (passwordFile.empty()) {
            error = "passwordfile= needs a file (the device's password on its one line)";
        } else if (ReadPasswordFile(passwordFile, password, error) &&
                   !agent->store.ConfigurePassword(password, scheme)) {
            error = "bad option scheme (0, 1, none or a whole number)";
        }
        if (!password.empty()) ::SecureZeroMemory(&password[0], password.size());
        if (!error.empty()) return false;
    }
    if (!user.empty() || !auth.empty() || !priv.empty() || hasPassFile) {
        dezazura::AuthProtocol protocol = dezazura::AuthProtocol::kSha1;
        if (user.empty() || user.size() > 32) {
            error = "an SNMPv3 device needs user= (1 to 32 characters)";
        } else if (!dezazura::AuthProtocolByName(auth, protocol)) {
            error = "auth= is SHA, SHA-256, SHA-384 or SHA-512";
        } else if (priv != "AES") {
            error = "priv= is AES (the device is authPriv only)";
        } else if (!hasPassFile || passFile.empty()) {
            error = "an SNMPv3 device needs passfile=<file> (its auth and privacy passphrases, a line each)";
        } else if (!ReadPassphraseFile(passFile, authPass, privPass, error)) {
            // `error` says why
        } else if (authPass.size() < dezazura::kMinPassphrase || privPass.size() < dezazura::kMinPassphrase) {
            error = "the passphrases of passfile= are 8 characters at least";
        }
        if (error.empty()) {
            // An engine ID of the simulator's enterprise format, its port in it.
            const uint16_t port = ntohs(local.sin_port);
            agent->usm.reset(new UsmAgent({0x80, 0x00, 0x1f, 0x88, 0x04, 'd', 'e', 'v', 's', 'i', 'm',
                                           uint8_t(port >> 8), uint8_t(port)}, 1));
            if (!agent->usm->AddUser(user, protocol, authPass, privPass)) error = "the user's keys cannot be made";
        }
        for (std::string* s : {&authPass, &privPass}) {
            if (!s->empty()) ::SecureZeroMemory(&(*s)[0], s->size());
        }
        if (!error.empty()) return false;
    }
    agent->socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!agent->socket ||
        ::bind(agent->socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        error = "cannot bind " + args[0] + " (" + xohost::SystemErrorText(::WSAGetLastError()) + ")";
        return false;
    }
    const bool v3 = agent->usm != nullptr;
    const xodvnt::UniqueHandle thread(::CreateThread(nullptr, 0, Serve, agent.get(), 0, nullptr));
    if (!thread) {
        error = "cannot start the agent thread";
        return false;
    }
    agent.release();  // the agent's thread owns it now
    Say(v3 ? "snmp: agent on %s (SNMPv3)\n" : "snmp: agent on %s\n", args[0].c_str());
    return true;
}

}  // namespace

const SimulatorSide kSnmpSide = {
    "snmp",
    "<ip>:<port> [community=<name>] [string:<oid>=<text>] [readonly:<oid>=<text>]\n"
    "        [integer:<oid>=<n>] [passwordfile=<file> [scheme=0|1|none|<n>]]\n"
    "        [user=<name> auth=SHA|SHA-256|SHA-384|SHA-512 priv=AES passfile=<file>]",
    "      A device's SNMP agent (v1 and v2c: get, get-next, set) on a loopback address and\n"
    "      port of its own; it answers only its community (default \"copperly\"). Preset\n"
    "      objects under 1.3.6.1.4.1.7391: 1.1.0 and 1.2.0 writable empty strings, 1.3.0\n"
    "      the read-only string \"fixed\", 1.4.0 the writable integer 42; string:, readonly:\n"
    "      and integer: add or replace objects, and a set of a string anywhere under the\n"
    "      subtree makes it. passwordfile= names a file with the device's password on its one\n"
    "      line and gives the device password objects: scheme 0 (the password set at\n"
    "      1.3.6.1.4.1.7391.2.4.3.1240.1.6.0) unless scheme= says 1 (challenge and response),\n"
    "      none (scheme 0 without the version object) or another version.\n"
    "      user= makes it an SNMPv3 device (authPriv only, the USM user with its passphrases:\n"
    "      passfile= names a file with the auth passphrase on its first line and the privacy\n"
    "      passphrase on its second) that answers neither v1 nor v2c. Reports \"snmp: agent on <ip>:<port>\" (with\n"
    "      \" (SNMPv3)\"); never a value, the password or a passphrase.\n",
    StartSnmp};

}  // namespace devsim
