// Scheme 0: the device takes a set of its password object only with its own
// password. The password travels as the devices expect it; the trace shows
// its length at most.
#include <cstring>

#include "bounded_text.h"
#include "snmp/password_schemes.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {
constexpr char kPasswordOid[] = "1.3.6.1.4.1.7391.2.4.3.1240.1.6.0";
}

int32_t VerifySnmpPassword_Ver0(SnmpBinding& snmp, const char* address, const char* password) {
    if (password == nullptr) password = "";
    Trace(kSnmpInfo, "VerifySnmpPassword_Ver0:: IP[%s]\n", TraceText(address));
    if (!snmp.ready()) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver0 :: SNMP Initialize Error\n");
        return kVerifyNotReady;
    }
    // Measured no further than one past the limit: an unterminated text is
    // refused as too long instead of being read past its buffer.
    const std::size_t length = BoundedLength(password, kMaxPasswordChars + 1);
    if (length > kMaxPasswordChars) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver0:: Password Length Over[%d]\n",
              static_cast<int>(kMaxPasswordChars));
        return kVerifyTooLong;
    }

    OidMess record;
    std::memset(&record, 0, sizeof(record));
    const SnmpContext context = snmp.primaryContext();
    snmp.SetAddress(address, context);
    std::memcpy(record.oid, kPasswordOid, sizeof(kPasswordOid));
    std::memcpy(record.value, password, length + 1);
    record.valueLength = static_cast<int32_t>(length);
    Trace(kSnmpInfo, "VerifySnmpPassword_Ver0:: [********],Length[%d]\n", record.valueLength);
    record.valueType = DZ_TYPE_OCTET_STRING;

    int32_t outcome = kVerifyNotReady;
    if (snmp.SetOidMess(&record, 1, context) == 0) {
        Trace(kSnmpSevere, "VerifySnmpPassword_Ver0:: SetOidMess Error\n");
    } else {
        outcome = snmp.LoadWithRepeat(context);
        if (outcome != 0) Trace(kSnmpError, "VerifySnmpPassword_Ver0:: Verify Failed[%d]\n", outcome);
    }
    snmp.OidMessClear(context);
    ::SecureZeroMemory(record.value, sizeof(record.value));
    return outcome;
}

}  // namespace xodvnt
