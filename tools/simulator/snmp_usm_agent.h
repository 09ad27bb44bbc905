// The simulator's SNMPv3 engine: the authoritative side of the user-based
// security model (RFC 3414), authPriv only, as pure code on datagrams. It
// answers discovery with its engine ID, refuses with the standard reports
// (unknown engine ID, unknown user, unsupported level, wrong digest, not in
// time window, decryption error) and hands each authentic, timely,
// decrypted request to the caller for its answer. A fault can be asked for,
// to show how a client copes with a device that misbehaves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "snmp_codec.h"
#include "usm_crypto.h"

namespace devsim {

enum class UsmFault {
    kNone,
    kAnswerInV2c,    // the answer goes back as an SNMPv2c response, in clear
    kReportInstead,  // an authenticated report of another counter instead of the answer
    kStaleAnswer,    // the answer carries a time far behind the engine's clock
    kReplayAnswer,   // the answer to the request before, sent again
};

class UsmAgent {
public:
    UsmAgent(std::vector<uint8_t> engineId, int32_t boots);
    // A user with its keys localised to this engine; false for an empty
    // passphrase or a crypto failure.
    bool AddUser(const std::string& name, dezazura::AuthProtocol auth, const std::string& authPassphrase,
                 const std::string& privPassphrase);
    void set_fault(UsmFault fault) { fault_ = fault; }
    // A reboot: boots counts up, the time starts again from 0.
    void Restart();
    int32_t boots() const { return boots_; }
    const std::vector<uint8_t>& engineId() const { return engineId_; }

    using Answer = std::function<bool(const snmpcodec::Pdu& request, snmpcodec::Pdu& response)>;
    // The datagram to send back for `data` (empty: none). `answer` gives the
    // response PDU to a request that passed every check.
    std::vector<uint8_t> Handle(const uint8_t* data, std::size_t length, const Answer& answer);

private:
    struct User {
        dezazura::AuthProtocol auth;
        dezazura::Secret authKey;
        dezazura::Secret privKey;
    };
    int32_t Time() const;
    std::vector<uint8_t> Report(const snmpcodec::MessageV3& request, int32_t requestId, uint32_t counter,
                                const User* signer, int32_t time);
    std::vector<uint8_t> Sign(snmpcodec::MessageV3& message, const User* signer);

    std::vector<uint8_t> engineId_;
    int32_t boots_;
    ULONGLONG startedAt_;
    std::map<std::string, User> users_;
    std::map<uint32_t, uint32_t> counters_;
    UsmFault fault_ = UsmFault::kNone;
    std::vector<uint8_t> lastAnswer_;
};

}  // namespace devsim
