#include "snmp_usm_agent.h"

#include <algorithm>
#include <cstring>

namespace devsim {

using dezazura::AesCfb;
using dezazura::Secret;
using snmpcodec::MessageV3;
using snmpcodec::Pdu;
using snmpcodec::Status;

namespace {

constexpr int32_t kWindow = 150;
constexpr std::size_t kSalt = 8;
constexpr uint32_t kUnsupportedLevel = 1, kNotInTimeWindow = 2, kUnknownUser = 3, kUnknownEngine = 4,
                   kWrongDigest = 5, kDecryptionError = 6;

void Iv(int32_t boots, int32_t time, const std::vector<uint8_t>& salt, uint8_t iv[16]) {
    const uint32_t b = uint32_t(boots), t = uint32_t(time);
    const uint8_t head[8] = {uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b),
                             uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
    std::memcpy(iv, head, 8);
    std::memcpy(iv + 8, salt.data(), kSalt);
}

snmpcodec::Oid UsmStats(uint32_t counter) {
    snmpcodec::Oid oid;
    oid.arcs = {1, 3, 6, 1, 6, 3, 15, 1, 1, counter, 0};
    return oid;
}

}  // namespace

UsmAgent::UsmAgent(std::vector<uint8_t> engineId, int32_t boots)
    : engineId_(std::move(engineId)), boots_(boots), startedAt_(::GetTickCount64()) {}

bool UsmAgent::AddUser(const std::string& name, dezazura::AuthProtocol auth, const std::string& authPassphrase,
                       const std::string& privPassphrase) {
    User user{auth, {}, {}};
    Secret authKu, privKu, privKul;
    if (!dezazura::PasswordToKey(auth, authPassphrase, authKu) || !dezazura::PasswordToKey(auth, privPassphrase, privKu) ||
        !dezazura::LocalizeKey(auth, authKu, engineId_, user.authKey) ||
        !dezazura::LocalizeKey(auth, privKu, engineId_, privKul)) {
        return false;
    }
    user.privKey.assign(privKul.begin(), privKul.begin() + dezazura::kAesKeyLength);
    users_[name] = std::move(user);
    return true;
}

void UsmAgent::Restart() {
    ++boots_;
    startedAt_ = ::GetTickCount64();
}

int32_t UsmAgent::Time() const { return int32_t((::GetTickCount64() - startedAt_) / 1000); }

// Encodes `message`, with its MAC when `signer` is given.
std::vector<uint8_t> UsmAgent::Sign(MessageV3& message, const User* signer) {
    if (signer != nullptr) message.usm.authParameters.assign(dezazura::SpecOf(signer->auth).macLength, 0);
    std::vector<uint8_t> out;
    std::size_t offset = 0;
    if (snmpcodec::EncodeMessageV3(message, out, &offset) != Status::kOk) return {};
    if (signer != nullptr) {
        std::vector<uint8_t> mac;
        if (!dezazura::MessageMac(signer->auth, signer->authKey, out.data(), out.size(), mac)) return {};
        std::copy(mac.begin(), mac.end(), out.begin() + std::ptrdiff_t(offset));
    }
    return out;
}

std::vector<uint8_t> UsmAgent::Report(const MessageV3& request, int32_t requestId, uint32_t counter,
                                      const User* signer, int32_t time) {
    if ((request.flags & snmpcodec::kFlagReportable) == 0) return {};
    MessageV3 report;
    report.msgId = request.msgId;
    report.flags = signer != nullptr ? snmpcodec::kFlagAuth : 0;
    report.usm.engineId = engineId_;
    report.usm.engineBoots = boots_;
    report.usm.engineTime = time;
    report.usm.userName = request.usm.userName;
    report.scoped.contextEngineId = engineId_;
    report.scoped.pdu.type = snmpcodec::kTagReport;
    report.scoped.pdu.requestId = requestId;
    snmpcodec::VarBind bind;
    bind.name = UsmStats(counter);
    bind.value = snmpcodec::Value::Unsigned(snmpcodec::kTagCounter32, ++counters_[counter]);
    report.scoped.pdu.varbinds.push_back(bind);
    return Sign(report, signer);
}

std::vector<uint8_t> UsmAgent::Handle(const uint8_t* data, std::size_t length, const Answer& answer) {
    MessageV3 m;
    std::size_t authOffset = 0;
    if (snmpcodec::DecodeMessageV3(data, length, m, &authOffset) != Status::kOk) return {};
    const int32_t plainId = (m.flags & snmpcodec::kFlagPriv) == 0 ? m.scoped.pdu.requestId : 0;
    if (m.usm.engineId != engineId_) return Report(m, plainId, kUnknownEngine, nullptr, Time());
    auto found = users_.find(m.usm.userName);
    if (found == users_.end()) return Report(m, plainId, kUnknownUser, nullptr, Time());
    const User& user = found->second;
    if ((m.flags & snmpcodec::kFlagPriv) == 0) return Report(m, plainId, kUnsupportedLevel, nullptr, Time());
    const std::size_t macLength = dezazura::SpecOf(user.auth).macLength;
    std::vector<uint8_t> zeroed(data, data + length);
    if (m.usm.authParameters.size() != macLength) return Report(m, 0, kWrongDigest, nullptr, Time());
    std::fill(zeroed.begin() + std::ptrdiff_t(authOffset), zeroed.begin() + std::ptrdiff_t(authOffset + macLength), 0);
    std::vector<uint8_t> mac;
    if (!dezazura::MessageMac(user.auth, user.authKey, zeroed.data(), zeroed.size(), mac) ||
        !dezazura::SameMac(mac.data(), m.usm.authParameters.data(), macLength)) {
        return Report(m, 0, kWrongDigest, nullptr, Time());
    }
    const int32_t now = Time();
    if (m.usm.engineBoots == 0x7FFFFFFF || m.usm.engineBoots != boots_ || m.usm.engineTime > now + kWindow ||
        m.usm.engineTime < now - kWindow) {
        return Report(m, 0, kNotInTimeWindow, &user, now);
    }
    if (m.usm.privParameters.size() != kSalt) return Report(m, 0, kDecryptionError, nullptr, now);
    AesCfb aes(user.privKey.data());
    uint8_t iv[16];
    Iv(m.usm.engineBoots, m.usm.engineTime, m.usm.privParameters, iv);
    std::vector<uint8_t> plain(m.encryptedPdu.size());
    snmpcodec::ScopedPdu scoped;
    if (!aes.Decrypt(iv, m.encryptedPdu.data(), plain.size(), plain.data()) ||
        snmpcodec::DecodeScopedPdu(plain.data(), plain.size(), scoped, true) != Status::kOk) {
        return Report(m, 0, kDecryptionError, nullptr, now);  // what snmpd does silently: say it, for tests
    }
    Pdu response;
    if (!answer(scoped.pdu, response)) return {};
    response.type = snmpcodec::kTagResponse;
    response.requestId = scoped.pdu.requestId;

    if (fault_ == UsmFault::kAnswerInV2c) {
        snmpcodec::Message clear;
        clear.version = snmpcodec::kVersion2c;
        clear.community = "public";
        clear.pdu = response;
        std::vector<uint8_t> out;
        snmpcodec::EncodeMessage(clear, out);
        return out;
    }
    if (fault_ == UsmFault::kReportInstead) {
        return Report(m, scoped.pdu.requestId, 7, &user, now);  // a counter that is no refusal
    }
    if (fault_ == UsmFault::kReplayAnswer && !lastAnswer_.empty()) return lastAnswer_;

    MessageV3 reply;
    reply.msgId = m.msgId;
    reply.flags = snmpcodec::kFlagAuth | snmpcodec::kFlagPriv;
    reply.usm.engineId = engineId_;
    reply.usm.engineBoots = boots_;
    reply.usm.engineTime = fault_ == UsmFault::kStaleAnswer ? std::max(0, now - 1000) : now;
    if (fault_ == UsmFault::kStaleAnswer) reply.usm.engineBoots = boots_ - 1;
    reply.usm.userName = m.usm.userName;
    reply.usm.privParameters.resize(kSalt);
    if (!dezazura::RandomBytes(reply.usm.privParameters.data(), kSalt)) return {};
    snmpcodec::ScopedPdu out;
    out.contextEngineId = engineId_;
    out.pdu = response;
    std::vector<uint8_t> clear;
    if (snmpcodec::EncodeScopedPdu(out, clear) != Status::kOk) return {};
    Iv(reply.usm.engineBoots, reply.usm.engineTime, reply.usm.privParameters, iv);
    reply.encryptedPdu.resize(clear.size());
    if (!aes.Encrypt(iv, clear.data(), clear.size(), reply.encryptedPdu.data())) return {};
    std::vector<uint8_t> bytes = Sign(reply, &user);
    if (fault_ == UsmFault::kNone) lastAnswer_ = bytes;
    return bytes;
}

}  // namespace devsim
