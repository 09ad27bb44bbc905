// The SNMP string send is not part of this build yet.
#include "api/xodvnet.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t XoDvNet::SendSnmpString(const char*, const char*, const char*) {
    Trace(kSnmpError, "SendSnmpString :: not available in this build\n");
    return 0;
}

}  // namespace xodvnt
