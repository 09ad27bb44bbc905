// One request to an SNMPv3 agent with the user-based security model, always
// authPriv (HMAC-SHA-1 or SHA-2, AES-128-CFB). The agent's engine ID is
// discovered once per agent and user (a request with no variable, so it
// reads nothing) and the time window learnt from the agent's authenticated
// report to a request with boots and time 0 (RFC 3414, section 4); both are
// kept in the engine table. Answers must match the message id and the
// request id, carry a MAC that holds, be timely, and arrive encrypted; a
// report is never taken for an answer. Nothing is ever sent in v2c or
// without privacy instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "credentials_file.h"
#include "snmp_codec.h"
#include "snmp_exchange.h"
#include "usm_crypto.h"

namespace dezazura {

// The keys of one engine and user as CNG objects: the cipher and the
// keyed HMAC (making either costs more than the message it serves).
struct UsmKeys {
    UsmKeys(const Secret& privKey, AuthProtocol auth, const Secret& authKey)
        : aes(privKey.data()), hmac(auth, authKey.data(), authKey.size()) {}
    bool ready() const { return aes.ready() && hmac.ready(); }
    AesCfb aes;
    HmacKey hmac;
};

// What a context keeps between its v3 requests: the engine table's key of
// the last agent and credentials entry it spoke to (it carries the
// protected passphrases in base64: made once, not per request), and the
// keys made for that key and engine ID.
struct UsmCache {
    const DeviceCredentials* account = nullptr;  // the context's own entry: it outlives the cache
    uint32_t address = 0;
    uint16_t port = 0;
    std::string identity;  // the engine table's key for account, address and port
    std::string key;                // what `keys` were made for: an identity
    std::vector<uint8_t> engineId;  // and an engine ID
    std::unique_ptr<UsmKeys> keys;
};

// Sends `request` (its request-id the first attempt's) to the agent as the
// v3 user `account`; retries and waits as Exchange does, with the same
// rule for which answer counts. Returns 0 with the answer's PDU, or a
// DZ_LOAD_* failure (the v3 ones among them).
int32_t ExchangeV3(AgentChannel& channel, UsmCache& cache, uint32_t address, uint16_t port,
                   const DeviceCredentials& account,
                   const snmpcodec::Pdu& request, AnswerRule rule, int32_t attempts, int32_t firstWaitMs,
                   int32_t (*newId)(), snmpcodec::Pdu& answer);

// The usmStats counter a report names (1.3.6.1.6.3.15.1.1.N.0), as the
// Load result it stands for; 0 for a report of something else.
int32_t ReportResult(const snmpcodec::Pdu& report);

}  // namespace dezazura
