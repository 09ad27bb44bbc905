// DeZaZURA.dll as XODVNT.dll finds it (bin\ beside XODVNT.dll), one context
// per scope, and a scriptable SNMP agent on loopback built on the codec.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dezazura.h"
#include "snmp_entry_points.h"
#include "snmp_codec.h"
#include "unique_resource.h"
#include "winsock_started.h"

namespace xotest {

// The community that XODVNT speaks (its build setting), which every device
// the tests stand up answers to.
constexpr char kDeviceCommunity[] = XO_DEVICE_COMMUNITY;

class SnmpLibrary : public xodvnt::SnmpEntryPoints {
public:
    SnmpLibrary();  // throws when bin\DeZaZURA.dll cannot be loaded
    // The library at `path` (relative to the test program's folder).
    explicit SnmpLibrary(const std::string& path);
    HMODULE module() const { return module_.get(); }

private:
    xodvnt::UniqueModule module_;
};

// An OidMess cleared to zero and filled as XODVNT fills one.
OidMess SetRecord(const std::string& oid, const std::string& bytes);
OidMess IntegerRecord(const std::string& oid, int32_t value);
OidMess GetRecord(const std::string& oid);

// One context, ended when the scope ends.
class SnmpSession {
public:
    SnmpSession(const SnmpLibrary& library, const char* community, int32_t mode,
                int32_t retries = 2, int32_t waitMs = 200);
    ~SnmpSession();
    SnmpSession(const SnmpSession&) = delete;
    SnmpSession& operator=(const SnmpSession&) = delete;
    SnmpContext context() const { return context_; }

    // SetAddress, SetOidMess, Load (and GetValueEx into `record` when the
    // Load gave 0), OidMessClear: one request as callers make it. Returns
    // the Load result, or INT32_MIN when SetOidMess refused.
    int32_t Request(const std::string& agent, OidMess& record, int32_t* getValueResult = nullptr);

private:
    const SnmpLibrary& library_;
    SnmpContext context_ = 0;
};

// One request to a real agent and the Load result it must give.
struct LoadCase {
    bool version1;  // SNMPv1 (DEZAZURA_SNMP_VERSION=1) rather than v2c
    int32_t mode;
    OidMess record;
    int32_t load;
};

// Runs each case on a context of its own against `agent`, as a get or set
// request in the case's SNMP version, and checks its Load result.
void ExpectLoadResults(const SnmpLibrary& library, const std::string& agent,
                       const std::vector<LoadCase>& cases);

// A UDP agent on 127.0.0.1 at a port of its own. Each decoded request goes to
// the handler on the agent's thread; the handler answers through the agent.
class ScriptedAgent {
public:
    using Handler = std::function<void(ScriptedAgent&, const snmpcodec::Message&, const sockaddr_in&)>;
    explicit ScriptedAgent(Handler handler);
    ~ScriptedAgent();
    ScriptedAgent(const ScriptedAgent&) = delete;
    ScriptedAgent& operator=(const ScriptedAgent&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<snmpcodec::Message> requests() const;
    int undecodable() const { return undecodable_.load(); }

    // Sends from the agent's own socket, or from another port of the machine.
    void Send(const sockaddr_in& to, const std::vector<uint8_t>& bytes);
    void SendFromElsewhere(const sockaddr_in& to, const std::vector<uint8_t>& bytes);
    void Reply(const sockaddr_in& to, const snmpcodec::Message& message);

private:
    void Serve();

    Handler handler_;
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> undecodable_{0};
    mutable std::mutex lock_;
    std::vector<snmpcodec::Message> requests_;
    std::thread thread_;
};

// The answer an agent gives to `request`: same version, community and
// request-id, the request's names with `values` (the request's own values
// where `values` has none, as an agent echoes a set).
snmpcodec::Message ResponseTo(const snmpcodec::Message& request,
                              std::vector<snmpcodec::Value> values = {}, int32_t errorStatus = 0);

}  // namespace xotest
