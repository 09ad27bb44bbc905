#include "usm_exchange.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dezazura.h"
#include "protected_secret.h"
#include "usm_engine_table.h"

namespace dezazura {

using snmpcodec::MessageV3;
using snmpcodec::Pdu;
using snmpcodec::ScopedPdu;
using snmpcodec::Status;

namespace {

constexpr int32_t kMaxBoots = 0x7FFFFFFF;
constexpr int32_t kTimeWindow = 150;  // seconds, RFC 3414 3.2 step 7
constexpr int32_t kMaxMessageSize = 65507;
constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kMaxMacLength = 48;  // HMAC-SHA-512's 384 bits
const uint32_t kUsmStats[] = {1, 3, 6, 1, 6, 3, 15, 1, 1};  // usmStats.N.0

// The message id of each attempt sent, the latest last.
struct Sent {
    std::vector<int32_t> msgIds;
    bool heardEarlier = false;
    bool sawMalformed = false;
};

// One Load's view of the agent: its engine, the keys' cipher, the socket.
class Conversation {
public:
    Conversation(AgentChannel& channel, UsmCache& cache, const std::string& key, uint32_t address, uint16_t port,
                 const DeviceCredentials& account, int32_t attempts, int32_t firstWaitMs, int32_t (*newId)())
        : channel_(channel), cache_(cache), agent_(AgentAddress(address, port)), account_(account), attempts_(attempts),
          firstWaitMs_(firstWaitMs), newId_(newId), key_(key) {}

    int32_t Run(const Pdu& request, AnswerRule rule, Pdu& answer);

private:
    enum class Outcome { kWait, kAnswer, kFailed, kResync };

    int32_t Discover();
    int32_t DeriveKeys();
    int32_t Synchronise();
    int32_t Converse(const Pdu& request, AnswerRule rule, bool timeSync, Pdu& answer);
    bool BuildDiscovery(int32_t msgId, std::vector<uint8_t>& out);
    bool BuildAuthPriv(const Pdu& pdu, int32_t msgId, std::vector<uint8_t>& out);
    Outcome Judge(const uint8_t* data, std::size_t length, const Sent& sent, AnswerRule rule, bool timeSync,
                  int32_t requestId, Pdu& answer, int32_t& result, bool& earlier);
    bool Authentic(const uint8_t* data, std::size_t length, const MessageV3& m, std::size_t authOffset);
    bool Timely(const MessageV3& m);

    AgentChannel& channel_;
    UsmCache& cache_;
    sockaddr_in agent_;
    const DeviceCredentials& account_;
    int32_t attempts_;
    int32_t firstWaitMs_;
    int32_t (*newId_)();
    const std::string& key_;  // the cache's identity
    EngineState engine_;
    const UsmKeys* keys_ = nullptr;  // the cache's
};

int32_t NewMessageId(int32_t (*newId)()) { return newId(); }

// The engine table's key of the agent and the entry, made when the context
// last spoke to another. The protected passphrases are part of it: an entry
// written anew never finds the keys made from the one before.
const std::string& IdentityOf(UsmCache& cache, uint32_t address, uint16_t port, const DeviceCredentials& account) {
    if (cache.account != &account || cache.address != address || cache.port != port) {
        cache.account = nullptr;  // until the identity is whole
        std::string made = SectionName(address, port, true) + "|" + account.user + "|" +
                           AuthProtocolName(account.auth) + "|" +
                           EncodeBase64(account.authSecret.data(), account.authSecret.size()) + "|" +
                           EncodeBase64(account.privSecret.data(), account.privSecret.size());
        cache.identity = std::move(made);
        cache.account = &account;
        cache.address = address;
        cache.port = port;
    }
    return cache.identity;
}

bool IsUsmStats(const snmpcodec::Oid& oid, uint32_t& counter) {
    const std::size_t n = sizeof(kUsmStats) / sizeof(kUsmStats[0]);
    if (oid.arcs.size() != n + 2 || !std::equal(kUsmStats, kUsmStats + n, oid.arcs.begin()) || oid.arcs[n + 1] != 0) {
        return false;
    }
    counter = oid.arcs[n];
    return true;
}

void PutBigEndian(uint32_t v, uint8_t* out) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// RFC 3826 3.1.2.1: the agent's boots and time, then the salt.
void MakeIv(int32_t boots, int32_t time, const std::vector<uint8_t>& salt, uint8_t iv[kAesBlock]) {
    PutBigEndian(uint32_t(boots), iv);
    PutBigEndian(uint32_t(time), iv + 4);
    std::memcpy(iv + 8, salt.data(), kSaltLength);
}

}  // namespace

int32_t ReportResult(const Pdu& report) {
    for (const snmpcodec::VarBind& bind : report.varbinds) {
        uint32_t counter = 0;
        if (!IsUsmStats(bind.name, counter)) continue;
        switch (counter) {
            case 1: return DZ_LOAD_V3_UNSUPPORTED_LEVEL;
            case 2: return DZ_LOAD_V3_NOT_IN_TIME_WINDOW;
            case 3: return DZ_LOAD_V3_UNKNOWN_USER;
            case 4: return DZ_LOAD_MALFORMED;  // unknownEngineIDs: handled by rediscovery
            case 5: return DZ_LOAD_V3_WRONG_DIGEST;
            case 6: return DZ_LOAD_V3_DECRYPTION_ERROR;
            default: break;
        }
    }
    return 0;
}

bool Conversation::BuildDiscovery(int32_t msgId, std::vector<uint8_t>& out) {
    MessageV3 m;
    m.msgId = msgId;
    m.maxSize = kMaxMessageSize;
    m.flags = snmpcodec::kFlagReportable;
    m.scoped.pdu.type = snmpcodec::kTagGetRequest;
    m.scoped.pdu.requestId = newId_();
    out.clear();
    return snmpcodec::EncodeMessageV3(m, out, nullptr) == Status::kOk;
}

bool Conversation::BuildAuthPriv(const Pdu& pdu, int32_t msgId, std::vector<uint8_t>& out) {
    MessageV3 m;
    // The scoped PDU is encrypted where it was encoded: no copy of it in clear.
    if (snmpcodec::EncodeScopedPdu(engine_.engineId, std::string(), pdu, m.encryptedPdu) != Status::kOk) {
        ::SecureZeroMemory(m.encryptedPdu.data(), m.encryptedPdu.size());
        return false;
    }
    m.msgId = msgId;
    m.maxSize = kMaxMessageSize;
    m.flags = snmpcodec::kFlagAuth | snmpcodec::kFlagPriv | snmpcodec::kFlagReportable;
    m.usm.engineId = engine_.engineId;
    m.usm.engineBoots = engine_.timed ? engine_.boots : 0;
    m.usm.engineTime = engine_.timed ? engine_.TimeNow() : 0;
    m.usm.userName = account_.user;
    m.usm.authParameters.assign(SpecOf(account_.auth).macLength, 0);
    m.usm.privParameters.resize(kSaltLength);
    uint8_t iv[kAesBlock];
    bool encrypted = RandomBytes(m.usm.privParameters.data(), kSaltLength);
    if (encrypted) {
        MakeIv(m.usm.engineBoots, m.usm.engineTime, m.usm.privParameters, iv);
        encrypted = keys_->aes.Encrypt(iv, m.encryptedPdu.data(), m.encryptedPdu.size(), m.encryptedPdu.data());
    }
    if (!encrypted) {
        ::SecureZeroMemory(m.encryptedPdu.data(), m.encryptedPdu.size());
        return false;
    }

    out.clear();
    std::size_t authOffset = 0;
    if (snmpcodec::EncodeMessageV3(m, out, &authOffset) != Status::kOk) return false;
    // The MAC over the message with its own place zeroed (it is), written there.
    return keys_->hmac.MessageMac(out.data(), out.size(), authOffset, out.data() + authOffset);
}

// RFC 3414 3.2 step 6: the MAC over the whole message with its own place zeroed.
bool Conversation::Authentic(const uint8_t* data, std::size_t length, const MessageV3& m, std::size_t authOffset) {
    const std::size_t macLength = SpecOf(account_.auth).macLength;
    if (m.usm.authParameters.size() != macLength || m.usm.engineId != engine_.engineId ||
        m.usm.userName != account_.user) {
        return false;
    }
    uint8_t mac[kMaxMacLength];
    return macLength <= sizeof(mac) && keys_->hmac.MessageMac(data, length, authOffset, mac) &&
           SameMac(mac, m.usm.authParameters.data(), macLength);
}

// RFC 3414 3.2 step 7b, as the non-authoritative side: an answer from an
// earlier boot, or more than the window behind what we know, is a replay.
// A timely one moves our notion of the agent's clock forward.
bool Conversation::Timely(const MessageV3& m) {
    if (m.usm.engineBoots == kMaxBoots) return false;
    if (engine_.timed) {
        if (m.usm.engineBoots < engine_.boots) return false;
        if (m.usm.engineBoots == engine_.boots && m.usm.engineTime < engine_.TimeNow() - kTimeWindow) return false;
        if (m.usm.engineBoots == engine_.boots && m.usm.engineTime <= engine_.TimeNow()) return true;
    }
    engine_.boots = m.usm.engineBoots;
    engine_.time = m.usm.engineTime;
    engine_.syncedAt = ::GetTickCount64();
    engine_.timed = true;
    return true;
}

Conversation::Outcome Conversation::Judge(const uint8_t* data, std::size_t length, const Sent& sent, AnswerRule rule,
                                          bool timeSync, int32_t requestId, Pdu& answer, int32_t& result,
                                          bool& earlier) {
    MessageV3 m;
    std::size_t authOffset = 0;
    if (snmpcodec::DecodeMessageV3(data, length, m, &authOffset) != Status::kOk) {
        // A message of another version is no answer at all (no downgrade);
        // only bytes that are no message count as malformed.
        int32_t version = 0;
        if (snmpcodec::PeekVersion(data, length, version) == Status::kOk && version != snmpcodec::kVersion3) {
            return Outcome::kWait;
        }
        return Outcome::kFailed;
    }
    const auto id = std::find(sent.msgIds.begin(), sent.msgIds.end(), m.msgId);
    if (id == sent.msgIds.end()) return Outcome::kWait;  // an answer to another message
    const bool latest = id + 1 == sent.msgIds.end();
    if ((m.flags & snmpcodec::kFlagAuth) == 0) {
        // Unauthenticated: only a report of why our message was refused.
        if ((m.flags & snmpcodec::kFlagPriv) != 0 || m.scoped.pdu.type != snmpcodec::kTagReport) return Outcome::kWait;
        uint32_t counter = 0;
        for (const snmpcodec::VarBind& bind : m.scoped.pdu.varbinds) {
            if (!IsUsmStats(bind.name, counter)) continue;
            if (counter == 2) return Outcome::kWait;  // a time window is learnt only when authenticated
            if (counter == 4) {
                result = DZ_LOAD_MALFORMED;  // the agent forgot its engine ID: rediscovered next time
                ForgetEngine(key_);
                return Outcome::kAnswer;
            }
            result = ReportResult(m.scoped.pdu);
            if (result != 0) return Outcome::kAnswer;
        }
        return Outcome::kWait;
    }
    if (!Authentic(data, length, m, authOffset)) return Outcome::kWait;  // not from the agent we know
    if (!Timely(m)) return Outcome::kWait;
    ScopedPdu scoped;
    if ((m.flags & snmpcodec::kFlagPriv) != 0) {
        if (m.usm.privParameters.size() != kSaltLength) return Outcome::kFailed;
        uint8_t iv[kAesBlock];
        MakeIv(m.usm.engineBoots, m.usm.engineTime, m.usm.privParameters, iv);
        // Decrypted in place, and wiped once read.
        std::vector<uint8_t>& plain = m.encryptedPdu;
        if (!keys_->aes.Decrypt(iv, plain.data(), plain.size(), plain.data()) ||
            snmpcodec::DecodeScopedPdu(plain.data(), plain.size(), scoped, true) != Status::kOk) {
            ::SecureZeroMemory(plain.data(), plain.size());
            result = DZ_LOAD_V3_DECRYPTION_ERROR;
            return Outcome::kAnswer;
        }
        ::SecureZeroMemory(plain.data(), plain.size());
    } else {
        scoped = std::move(m.scoped);
    }
    if (scoped.pdu.type == snmpcodec::kTagReport) {
        const int32_t reported = ReportResult(scoped.pdu);
        if (reported == DZ_LOAD_V3_NOT_IN_TIME_WINDOW) {
            KeepClock(key_, engine_);  // the authenticated boots and time just taken
            return timeSync ? Outcome::kAnswer : Outcome::kResync;
        }
        if (reported == 0) return Outcome::kWait;
        result = reported;
        return Outcome::kAnswer;
    }
    // Only an encrypted answer is ever used: no value is taken in clear.
    if ((m.flags & snmpcodec::kFlagPriv) == 0) return Outcome::kWait;
    if (scoped.pdu.type != snmpcodec::kTagResponse) return Outcome::kWait;
    if (timeSync) {
        result = 0;  // inside the window already: its clock is taken
        return Outcome::kAnswer;
    }
    if (rule == AnswerRule::kLatestAttempt && !latest) {
        earlier = true;
        return Outcome::kWait;
    }
    if (scoped.pdu.requestId != requestId) return Outcome::kWait;
    answer = std::move(scoped.pdu);
    result = 0;
    return Outcome::kAnswer;
}

int32_t Conversation::Converse(const Pdu& request, AnswerRule rule, bool timeSync, Pdu& answer) {
    Sent sent;
    // A set's attempts all carry the request as it is; a get's later ones a
    // copy with a request-id of its own.
    const Pdu* attemptPdu = &request;
    Pdu retry;
    std::vector<uint8_t> datagram;
    bool resynchronised = false;
    for (int32_t attempt = 0; attempt < attempts_; ++attempt) {
        if (!sent.heardEarlier) {
            if (attempt > 0 && rule == AnswerRule::kLatestAttempt) {
                if (attemptPdu == &request) {
                    retry = request;
                    attemptPdu = &retry;
                }
                retry.requestId = newId_();
            }
            const int32_t msgId = NewMessageId(newId_);
            if (!BuildAuthPriv(*attemptPdu, msgId, datagram)) return DZ_LOAD_NOT_PREPARED;
            sent.msgIds.push_back(msgId);
            if (!SendDatagram(channel_, agent_, datagram)) return ChannelFailed(channel_);
        }
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(WaitAfterAttempt(attempt, firstWaitMs_));
        for (;;) {
            std::size_t length = 0;
            const Received got = ReceiveFromAgent(channel_, agent_, deadline, length);
            if (got == Received::kFailed) return ChannelFailed(channel_);
            if (got == Received::kTimeUp) break;
            int32_t result = 0;
            bool earlier = false;
            const Outcome outcome = Judge(static_cast<const uint8_t*>(channel_.buffer.get()), length, sent, rule,
                                          timeSync, attemptPdu->requestId, answer, result, earlier);
            if (earlier) sent.heardEarlier = true;
            if (outcome == Outcome::kFailed) sent.sawMalformed = true;
            if (outcome == Outcome::kAnswer) return result;
            if (outcome == Outcome::kResync) {
                // One resynchronisation per request: the same request again,
                // now inside the window; a second report ends it.
                if (resynchronised) return DZ_LOAD_V3_NOT_IN_TIME_WINDOW;
                resynchronised = true;
                sent = Sent{};
                attempt = -1;
                break;
            }
        }
    }
    return sent.sawMalformed ? DZ_LOAD_MALFORMED : DZ_LOAD_TIMEOUT;
}

int32_t Conversation::Discover() {
    Sent sent;
    std::vector<uint8_t> datagram;
    for (int32_t attempt = 0; attempt < attempts_; ++attempt) {
        const int32_t msgId = NewMessageId(newId_);
        if (!BuildDiscovery(msgId, datagram)) return DZ_LOAD_NOT_PREPARED;
        sent.msgIds.push_back(msgId);
        if (!SendDatagram(channel_, agent_, datagram)) return ChannelFailed(channel_);
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(WaitAfterAttempt(attempt, firstWaitMs_));
        for (;;) {
            std::size_t length = 0;
            const Received got = ReceiveFromAgent(channel_, agent_, deadline, length);
            if (got == Received::kFailed) return ChannelFailed(channel_);
            if (got == Received::kTimeUp) break;
            MessageV3 m;
            if (snmpcodec::DecodeMessageV3(static_cast<const uint8_t*>(channel_.buffer.get()), length, m, nullptr) !=
                Status::kOk) {
                sent.sawMalformed = true;
                continue;
            }
            if (std::find(sent.msgIds.begin(), sent.msgIds.end(), m.msgId) == sent.msgIds.end()) continue;
            if (m.scoped.pdu.type != snmpcodec::kTagReport || m.usm.engineId.size() < 5) continue;
            // Only the engine ID is taken: boots and time come from an
            // authenticated message.
            engine_ = EngineState{};
            engine_.engineId = m.usm.engineId;
            return 0;
        }
    }
    return sent.sawMalformed ? DZ_LOAD_MALFORMED : DZ_LOAD_TIMEOUT;
}

int32_t Conversation::DeriveKeys() {
    Secret authPassphrase;
    Secret privPassphrase;
    if (!UnprotectSecret(account_.authSecret, authPassphrase) || !UnprotectSecret(account_.privSecret, privPassphrase) ||
        authPassphrase.size() < kMinPassphrase || privPassphrase.size() < kMinPassphrase) {
        return DZ_LOAD_CREDENTIALS;
    }
    const std::string authText(authPassphrase.begin(), authPassphrase.end());
    const std::string privText(privPassphrase.begin(), privPassphrase.end());
    Secret authKu;
    Secret privKu;
    Secret privKul;
    const bool ok = PasswordToKey(account_.auth, authText, authKu) && PasswordToKey(account_.auth, privText, privKu) &&
                    LocalizeKey(account_.auth, authKu, engine_.engineId, engine_.authKey) &&
                    LocalizeKey(account_.auth, privKu, engine_.engineId, privKul);
    ::SecureZeroMemory(const_cast<char*>(authText.data()), authText.size());
    ::SecureZeroMemory(const_cast<char*>(privText.data()), privText.size());
    if (!ok) return DZ_LOAD_V3_SELF_TEST;
    engine_.privKey.assign(privKul.begin(), privKul.begin() + kAesKeyLength);
    return 0;
}

int32_t Conversation::Synchronise() {
    Pdu probe;  // no variable: the time window is learnt without reading anything
    probe.type = snmpcodec::kTagGetRequest;
    probe.requestId = newId_();
    Pdu ignored;
    const int32_t result = Converse(probe, AnswerRule::kLatestAttempt, true, ignored);
    if (result != 0 && result != DZ_LOAD_V3_NOT_IN_TIME_WINDOW) return result;
    return engine_.timed ? 0 : DZ_LOAD_V3_NOT_IN_TIME_WINDOW;
}

int32_t Conversation::Run(const Pdu& request, AnswerRule rule, Pdu& answer) {
    if (!CryptoSelfTest()) return DZ_LOAD_V3_SELF_TEST;
    if (!ChannelReady(channel_)) return DZ_LOAD_SOCKET;
    if (!FindEngine(key_, engine_)) {
        int32_t result = Discover();
        if (result != 0) return result;
        result = DeriveKeys();
        if (result != 0) return result;
        KeepEngine(key_, engine_);
    }
    // Keys made anew, here or by another context (the agent's engine ID
    // changed), are never served by the cipher and HMAC of the old ones.
    if (!cache_.keys || cache_.key != key_ || cache_.engineId != engine_.engineId) {
        cache_.keys.reset();
        cache_.key.clear();
        cache_.engineId.clear();
        std::unique_ptr<UsmKeys> keys(new UsmKeys(engine_.privKey, account_.auth, engine_.authKey));
        if (!keys->ready()) return DZ_LOAD_V3_SELF_TEST;
        cache_.key = key_;
        cache_.engineId = engine_.engineId;
        cache_.keys = std::move(keys);
    }
    keys_ = cache_.keys.get();
    if (!engine_.timed) {
        const int32_t result = Synchronise();
        if (result != 0) return result;
        KeepClock(key_, engine_);
    }
    const int32_t result = Converse(request, rule, false, answer);
    if (result == 0) KeepClock(key_, engine_);  // the clock as the answer moved it
    return result;
}

int32_t ExchangeV3(AgentChannel& channel, UsmCache& cache, uint32_t address, uint16_t port,
                   const DeviceCredentials& account, const Pdu& request, AnswerRule rule, int32_t attempts,
                   int32_t firstWaitMs, int32_t (*newId)(), Pdu& answer) {
    Conversation conversation(channel, cache, IdentityOf(cache, address, port, account), address, port, account,
                              attempts, firstWaitMs, newId);
    return conversation.Run(request, rule, answer);
}

}  // namespace dezazura
