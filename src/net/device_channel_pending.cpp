// The device channel is not part of this build yet: its operations refuse
// with a trace line and their failure results.
#include "api/xodvnet.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t XoDvNet::OpenXoNetDevice(int32_t, const char*, int32_t) {
    Trace(kNetError, "XoDvNet:: OpenXoNetDevice not available in this build\n");
    return 0;
}

void XoDvNet::CloseXoNetDevice() {
    Trace(kNetError, "XoDvNet:: CloseXoNetDevice not available in this build\n");
}

int32_t XoDvNet::ReadXoNetDevice(void*, int32_t) {
    Trace(kNetError, "XoDvNet:: ReadXoNetDevice not available in this build\n");
    return -1;
}

int32_t XoDvNet::WriteXoNetDevice(const void*, int32_t) {
    Trace(kNetError, "XoDvNet:: WriteXoNetDevice not available in this build\n");
    return -1;
}

}  // namespace xodvnt
