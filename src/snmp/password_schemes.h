// The two ways a device checks a password, chosen by the version it reports.
// Each takes the password as text (null counts as empty) and returns the
// result codes of VerifySnmpPassword.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snmp/snmp_binding.h"

namespace xodvnt {

// The longest password either scheme takes; a longer one gives 100.
constexpr std::size_t kMaxPasswordChars = 255;

// Result codes besides 0 (verified) and the values of Load and GetValueEx.
constexpr int32_t kVerifyNotReady = -1;       // also: SetOidMess refused a record
constexpr int32_t kVerifyTooLong = 100;
constexpr int32_t kVerifyResponseFailed = 101;
constexpr int32_t kVerifyCryptoMissing = 102;
constexpr int32_t kVerifyUnknownVersion = 108;

// Scheme 0: the password itself is set on the device's password object.
int32_t VerifySnmpPassword_Ver0(SnmpBinding& snmp, const char* address, const char* password);
// Scheme 1: a 60-byte response to the device's challenge is set instead.
int32_t VerifySnmpPassword_Ver1(SnmpBinding& snmp, const char* address, const char* password);

}  // namespace xodvnt
