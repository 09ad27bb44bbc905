#include "snmp_password_objects.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

namespace devsim {

using snmpcodec::Oid;
using snmpcodec::Value;

namespace {

constexpr std::size_t kChallengeSize = 20;
constexpr std::size_t kResponseSize = 60;

Oid Parse(const char* text) {
    Oid oid;
    snmpcodec::ParseOid(text, oid);
    return oid;
}
const Oid& VersionOid() {
    static const Oid oid = Parse("1.3.6.1.4.1.7391.2.4.3.7391.5.100.1.1.0");
    return oid;
}
const Oid& ChallengeOid() {
    static const Oid oid = Parse("1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.1.0");
    return oid;
}
const Oid& ResponseOid() {
    static const Oid oid = Parse("1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.2.0");
    return oid;
}
const Oid& PasswordOid() {
    static const Oid oid = Parse("1.3.6.1.4.1.7391.2.4.3.1240.1.6.0");
    return oid;
}

// The platform's SHA-1; empty when it cannot be had.
std::vector<uint8_t> Sha1(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> digest(20);
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return {};
    bool done = false;
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        done = (size == 0 || BCryptHashData(hash, const_cast<PUCHAR>(data), ULONG(size), 0) == 0) &&
               BCryptFinishHash(hash, digest.data(), ULONG(digest.size()), 0) == 0;
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) return {};
    return digest;
}

std::vector<uint8_t> Concat(const uint8_t* a, const uint8_t* b, const std::vector<uint8_t>& c) {
    std::vector<uint8_t> out(a, a + 20);
    out.insert(out.end(), b, b + 20);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

}  // namespace

PasswordObjects::~PasswordObjects() {
    if (!password_.empty()) ::SecureZeroMemory(&password_[0], password_.size());
}

bool PasswordObjects::Configure(const std::string& password, const std::string& scheme) {
    hasVersion_ = true;
    if (scheme == "none") {
        hasVersion_ = false;
        version_ = 0;
    } else {
        char* end = nullptr;
        const long value = std::strtol(scheme.c_str(), &end, 10);
        if (scheme.empty() || *end != '\0') return false;
        version_ = int32_t(value);
    }
    scheme0_ = version_ == 0;
    scheme1_ = hasVersion_ && version_ == 1;
    password_ = password;
    configured_ = true;
    return true;
}

bool PasswordObjects::Owns(const Oid& oid) const {
    if (!configured_) return false;
    return (hasVersion_ && oid == VersionOid()) || (scheme0_ && oid == PasswordOid()) ||
           (scheme1_ && (oid == ChallengeOid() || oid == ResponseOid()));
}

bool PasswordObjects::Read(const Oid& oid, Value& value) {
    if (!Owns(oid)) return false;
    if (oid == VersionOid()) {
        value = Value::Integer(version_);
        return true;
    }
    if (oid == ChallengeOid()) {
        challenge_.assign(kChallengeSize, 0);
        if (BCryptGenRandom(nullptr, challenge_.data(), ULONG(kChallengeSize),
                            BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            challenge_.clear();
            return false;
        }
        value = Value::OctetString(challenge_.data(), challenge_.size());
        return true;
    }
    value = Value::OctetString("");  // write-only: reads back empty
    return true;
}

int32_t PasswordObjects::Write(const Oid& oid, const Value& value) {
    if (!Owns(oid) || oid == VersionOid() || oid == ChallengeOid()) return snmpcodec::kNotWritable;
    if (value.tag != snmpcodec::kTagOctetString) return snmpcodec::kWrongType;
    const std::vector<uint8_t>& bytes = value.bytes;
    if (oid == PasswordOid()) {
        const bool match = bytes.size() == password_.size() &&
                           std::equal(bytes.begin(), bytes.end(), password_.begin(),
                                      [](uint8_t a, char b) { return a == uint8_t(b); });
        return match ? 0 : snmpcodec::kWrongValue;
    }
    // The response: challenge, random digest, proof.
    const std::vector<uint8_t> challenge = challenge_;
    challenge_.clear();
    if (bytes.size() != kResponseSize) return snmpcodec::kWrongLength;
    if (challenge.size() != kChallengeSize || !std::equal(challenge.begin(), challenge.end(), bytes.begin())) {
        return snmpcodec::kWrongValue;
    }
    const std::vector<uint8_t> passwordDigest =
        Sha1(reinterpret_cast<const uint8_t*>(password_.data()), password_.size());
    const std::vector<uint8_t> block = Concat(bytes.data() + 20, challenge.data(), passwordDigest);
    const std::vector<uint8_t> proof = Sha1(block.data(), block.size());
    if (passwordDigest.empty() || proof.empty() || !std::equal(proof.begin(), proof.end(), bytes.begin() + 40)) {
        return snmpcodec::kWrongValue;
    }
    return 0;
}

}  // namespace devsim
