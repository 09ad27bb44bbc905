// The SNMP string send: one set request of an OCTET STRING on the primary
// context. The value may be a key, so the trace never carries it.
#include <cstring>

#include "bounded_text.h"
#include "snmp/snmp_string_send.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr char kValueMask[] = "********";
constexpr std::size_t kMaxValueChars = sizeof(OidMess::value) - 1;  // room for the NUL
constexpr std::size_t kMaxOidChars = sizeof(OidMess::oid) - 1;

}  // namespace

// Returns 1 when the device took the value: Load gave 0, or 2, which hosts
// have always been given as success. Any other answer is the device's
// refusal and, like a failed exchange, is traced as a Load error.
int32_t SetStringOnDevice(SnmpBinding& snmp, const char* address, const char* oid,
                          const char* value) {
    // The OID is traced as far as it can be measured: one past its maximum.
    char shownOid[kMaxOidChars + 2] = "(null)";
    if (oid != nullptr) {
        const std::size_t shown = BoundedLength(oid, kMaxOidChars + 1);
        std::memcpy(shownOid, oid, shown);
        shownOid[shown] = '\0';
    }
    Trace(kSnmpInfo, "SendSnmpString :: IP[%s] OID[%s]\n", TraceText(address), shownOid);
    if (!snmp.ready()) {
        Trace(kSnmpSevere, "SendSnmpString :: SNMP Initialize Error\n");
        return 0;
    }
    if (address == nullptr || oid == nullptr || value == nullptr) {
        Trace(kSnmpError, "SendSnmpString :: Missing Text IP[%s] OID[%s] Value[%s]\n",
              address != nullptr ? "given" : "none", oid != nullptr ? "given" : "none",
              value != nullptr ? "given" : "none");
        return 0;
    }
    const std::size_t valueLength = BoundedLength(value, kMaxValueChars + 1);
    if (valueLength > kMaxValueChars) {
        Trace(kSnmpSevere, "SendSnmpString :: String Length Over[%s]\n", kValueMask);
        return 0;
    }
    const std::size_t oidLength = BoundedLength(oid, kMaxOidChars + 1);
    if (oidLength > kMaxOidChars) {
        Trace(kSnmpError, "SendSnmpString :: OID Length Over[%d]\n", static_cast<int>(oidLength));
        return 0;
    }

    OidMess record;
    std::memset(&record, 0, sizeof(record));
    const SnmpContext context = snmp.primaryContext();
    snmp.SetAddress(address, context);
    std::memcpy(record.oid, oid, oidLength + 1);
    std::memcpy(record.value, value, valueLength + 1);
    record.valueLength = static_cast<int32_t>(valueLength);
    Trace(kSnmpInfo, "SendSnmpString:: [%s],Length[%d]\n", kValueMask, record.valueLength);
    record.valueType = DZ_TYPE_OCTET_STRING;

    int32_t outcome = 0;
    if (snmp.SetOidMess(&record, 1, context) == 0) {
        Trace(kSnmpSevere, "SendSnmpSkey:: SetOidMess Error\n");
    } else {
        const int32_t result = snmp.LoadWithRepeat(context);
        if (result == 0 || result == 2) {
            outcome = 1;
        } else {
            Trace(kSnmpSevere, "SendSKeySettingToDevice:: Snmp Load Error[%d] To[%s]\n", result,
                  address);
        }
    }
    snmp.OidMessClear(context);
    return outcome;
}

}  // namespace xodvnt
