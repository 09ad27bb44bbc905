// Scheme 1: the device hands out a challenge, and takes back a response built
// from digests (crypto_binding.h). The password never leaves this process.
#include <cstring>

#include "bounded_text.h"
#include "snmp/challenge_layout.h"
#include "snmp/crypto_binding.h"
#include "snmp/password_schemes.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr char kChallengeOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.1.0";
constexpr char kResponseOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.2.0";
static_assert(sizeof(kChallengeOid) == sizeof(kResponseOid),
              "the response OID replaces the challenge OID in place");

// 0 with the challenge at the start of record.value, or the failure code.
// The record is left as the read filled it: the response reuses it.
int32_t ReadChallenge(SnmpBinding& snmp, OidMess& record) {
    const SnmpContext context = snmp.secondaryContext();
    std::memcpy(record.oid, kChallengeOid, sizeof(kChallengeOid));
    record.valueLength = 0;
    record.valueType = DZ_TYPE_NULL;
    int32_t outcome = 0;
    if (snmp.SetOidMess(&record, 1, context) == 0) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver1:: SetOidMess Error ( Password Ver1 Challange )\n");
        outcome = kVerifyNotReady;
    } else {
        outcome = snmp.LoadWithRepeat(context);
        if (outcome != 0) {
            Trace(kSnmpError, "VerifySnmpPassword_Ver1:: GetChallange Failed[%d]\n", outcome);
        } else {
            outcome = snmp.GetValueEx(0, &record, context);
            if (outcome != 0) {
                Trace(kSnmpError, "VerifySnmpPassword_Ver1:: GetChallange Failed ( GetValueEx )[%d]\n",
                      outcome);
            }
        }
    }
    snmp.OidMessClear(context);
    return outcome;
}

// The response set on the primary context; the record still holds the read's
// bytes past the response, as the device has always been sent them.
int32_t SendResponse(SnmpBinding& snmp, OidMess& record, const uint8_t* response) {
    const SnmpContext context = snmp.primaryContext();
    std::memcpy(record.oid, kResponseOid, sizeof(kResponseOid));
    std::memcpy(record.value, response, kResponseSize);
    record.valueLength = static_cast<int32_t>(kResponseSize);
    record.valueType = DZ_TYPE_OCTET_STRING;
    snmp.OidMessClear(context);
    int32_t outcome = kVerifyNotReady;
    if (snmp.SetOidMess(&record, 1, context) == 0) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver1:: SetOidMess Error ( Password Ver1 Challange )\n");
    } else {
        outcome = snmp.LoadWithRepeat(context);
        if (outcome != 0) Trace(kSnmpError, "VerifySnmpPassword_Ver1:: GetChallange Failed[%d]\n", outcome);
    }
    snmp.OidMessClear(context);
    return outcome;
}

}  // namespace

int32_t VerifySnmpPassword_Ver1(SnmpBinding& snmp, const char* address, const char* password) {
    if (password == nullptr) password = "";
    Trace(kSnmpInfo, "VerifySnmpPassword_Ver1:: IP[%s]\n", TraceText(address));
    if (!snmp.ready()) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver1 :: SNMP Initialize Error\n");
        return kVerifyNotReady;
    }
    if (BoundedLength(password, kMaxPasswordChars + 1) > kMaxPasswordChars) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver1:: Password Length Over[%d]\n",
              static_cast<int>(kMaxPasswordChars));
        return kVerifyTooLong;
    }

    OidMess record;
    std::memset(&record, 0, sizeof(record));
    snmp.SetAddress(address, snmp.secondaryContext());
    snmp.SetAddress(address, snmp.primaryContext());
    const int32_t read = ReadChallenge(snmp, record);
    if (read != 0) return read;

    uint8_t challenge[kChallengeSize];
    std::memcpy(challenge, record.value, sizeof(challenge));
    uint8_t response[kResponseSize];
    CryptoBinding crypto;
    const int32_t made = crypto.MakeChallengeResponse(password, challenge, response);
    if (made != kResponseWritten) {
        // Nothing goes to the device; the set context is left clear as after a set.
        snmp.OidMessClear(snmp.primaryContext());
        if (made == kCryptoUnbound) {
            Trace(kSnmpSevere, "VerifySnmpPassword_Ver1:: Crypto Library Error[RIRODEV.DLL]\n");
            return kVerifyCryptoMissing;
        }
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver1:: Make Response Error\n");
        return kVerifyResponseFailed;
    }
    return SendResponse(snmp, record, response);
}

}  // namespace xodvnt
