// Password verification is not part of this build yet. It never answers 0,
// which would mean verified.
#include "snmp/password_verify.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t VerifySnmpPassword(SnmpBinding&, const char*, const char*) {
    Trace(kSnmpError, "VerifySnmpPassword:: not available in this build\n");
    return -1;
}

}  // namespace xodvnt
