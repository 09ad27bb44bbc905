// The version probe on the get context, then the scheme it selects. A device
// without the version object speaks scheme 0.
#include <cstring>

#include "snmp/password_schemes.h"
#include "snmp/password_verify.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr char kVersionOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.1.1.0";
constexpr int32_t kNoSuchObject = 2;

// 0 with the device's password version in `version`, or the failure code.
int32_t ProbeVersion(SnmpBinding& snmp, const char* address, int32_t& version) {
    OidMess record;
    std::memset(&record, 0, sizeof(record));
    snmp.SetAddress(address, snmp.secondaryContext());
    std::memcpy(record.oid, kVersionOid, sizeof(kVersionOid));
    record.valueLength = 0;
    record.valueType = DZ_TYPE_NULL;

    int32_t outcome = 0;
    version = 0;
    if (snmp.SetOidMess(&record, 1, snmp.secondaryContext()) == 0) {
        Trace(kSnmpSevere, "VerifySnmpPassword:: SetOidMess Error (Check version)\n");
        outcome = kVerifyNotReady;
    } else {
        const int32_t load = snmp.LoadWithRepeat(snmp.secondaryContext());
        if (load == kNoSuchObject) {
            Trace(kSnmpInfo, "VerifySnmpPassword:: Check Version NoSuch[%d]\n", load);
        } else if (load != 0) {
            Trace(kSnmpError, "VerifySnmpPassword:: Check Version Failed[%d]\n", load);
            outcome = load;
        } else {
            const int32_t got = snmp.GetValueEx(0, &record, snmp.secondaryContext());
            if (got != 0) {
                Trace(kSnmpError, "VerifySnmpPassword:: Check Version Failed ( GetValueEx )[%d]\n", got);
                outcome = got;
            } else {
                version = record.valueLength;
                Trace(kSnmpInfo, "VerifySnmpPassword:: Password Version[%d]\n", version);
            }
        }
    }
    // Both contexts, whatever happened: neither keeps a request of ours.
    snmp.OidMessClear(snmp.secondaryContext());
    snmp.OidMessClear(snmp.primaryContext());
    return outcome;
}

}  // namespace

int32_t VerifyDevicePassword(SnmpBinding& snmp, const char* address, const char* password) {
    if (password == nullptr) password = "";
    Trace(kSnmpInfo, "VerifySnmpPassword:: IP[%s]\n", TraceText(address));
    if (!snmp.ready()) {
        Trace(kSnmpSevere, "VerifySnmpPassword :: SNMP Initialize Error\n");
        return kVerifyNotReady;
    }
    if (address == nullptr) {
        Trace(kSnmpError, "VerifySnmpPassword:: Missing Text IP[none]\n");
        return kVerifyNotReady;
    }

    int32_t version = 0;
    const int32_t outcome = ProbeVersion(snmp, address, version);
    if (outcome != 0) return outcome;
    switch (version) {
        case 0:
            return VerifySnmpPassword_Ver0(snmp, address, password);
        case 1:
            return VerifySnmpPassword_Ver1(snmp, address, password);
        default:
            Trace(kSnmpSevere, "VerifySnmpPassword:: Password UnKnown Version[%d]\n", version);
            return kVerifyUnknownVersion;
    }
}

}  // namespace xodvnt
