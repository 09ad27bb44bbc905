// Address services are not part of this build yet: each refuses with a trace
// line and 0.
#include "addr/address_services.h"
#include "api/xodvnet.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t GetLocalHost(char*, int32_t) {
    Trace(kNetError, "XoDvNet:: GetLocalHost not available in this build\n");
    return 0;
}
int32_t GetLocalAddress(char*, int32_t) {
    Trace(kNetError, "XoDvNet:: GetLocalAddress not available in this build\n");
    return 0;
}
int32_t GetAddressByName(const char*, char*, int32_t) {
    Trace(kNetError, "GetAddressByName: not available in this build\n");
    return 0;
}
int32_t GetLocalAddressEx(const char*, char*, int32_t) {
    Trace(kNetError, "XoDvNet:: GetLocalAddressEx not available in this build\n");
    return 0;
}

int32_t XoDvNet::GetLocalHost(char* b, int32_t s) { return xodvnt::GetLocalHost(b, s); }
int32_t XoDvNet::GetLocalAddress(char* b, int32_t s) { return xodvnt::GetLocalAddress(b, s); }
int32_t XoDvNet::GetAddressByName(const char* n, char* b, int32_t s) {
    return xodvnt::GetAddressByName(n, b, s);
}
int32_t XoDvNet::GetLocalAddressEx(const char* d, char* b, int32_t s) {
    return xodvnt::GetLocalAddressEx(d, b, s);
}

}  // namespace xodvnt
