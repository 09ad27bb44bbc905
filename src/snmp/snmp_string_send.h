// The SNMP string send: one set request of an OCTET STRING on the binding's
// primary context.
#pragma once

#include <cstdint>

#include "snmp/snmp_binding.h"

namespace xodvnt {

// 1 when the device took the value, 0 otherwise. The value never reaches
// the trace.
int32_t SetStringOnDevice(SnmpBinding& snmp, const char* address, const char* oid,
                          const char* value);

}  // namespace xodvnt
