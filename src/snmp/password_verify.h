// Device password verification over the binding's two contexts.
#pragma once

#include <cstdint>

#include "snmp/snmp_binding.h"

namespace xodvnt {

// 0 when the device accepted the password; a non-zero code otherwise (the
// codes are listed in xodvnt.h). The password never reaches the trace.
int32_t VerifyDevicePassword(SnmpBinding& snmp, const char* address, const char* password);

}  // namespace xodvnt
