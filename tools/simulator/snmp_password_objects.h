// The simulated device's password objects: the version it reports, the
// scheme-0 password object, and the scheme-1 challenge and response. The
// password is a setting of the device; nothing here prints or logs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snmp_codec.h"

namespace devsim {

class PasswordObjects {
public:
    // No password objects at all until configured.
    PasswordObjects() = default;
    ~PasswordObjects();

    // `scheme` is "0", "1", "none" (no version object; scheme 0 objects) or
    // another whole number (a version object alone). False for other text.
    bool Configure(const std::string& password, const std::string& scheme);

    // Whether `oid` is one of the objects this device has.
    bool Owns(const snmpcodec::Oid& oid) const;
    // A get: true with the value; the password and the response are
    // write-only and read back empty. Each challenge read draws a fresh
    // challenge, and forgets the one before; false when none can be drawn.
    bool Read(const snmpcodec::Oid& oid, snmpcodec::Value& value);
    // A set: 0 when accepted, else the error-status. A response is accepted
    // once, for the latest challenge only: any response uses the challenge up.
    int32_t Write(const snmpcodec::Oid& oid, const snmpcodec::Value& value);

private:
    bool configured_ = false;
    bool hasVersion_ = false;
    int32_t version_ = 0;
    bool scheme0_ = false;
    bool scheme1_ = false;
    std::string password_;
    std::vector<uint8_t> challenge_;  // empty: none outstanding
};

}  // namespace devsim
