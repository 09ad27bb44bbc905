// GetLocalAddress: the local IPv4 address, found by resolving the host's own
// name.
#include <cstring>

#include "addr/address_services.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr char kPlaceholder[] = "0.0.0.0";
constexpr int32_t kHostNameSize = 260;

}  // namespace

// The buffer reads "0.0.0.0" until the resolution writes the address or the
// empty text; a buffer too small for that placeholder gets the empty text.
int32_t GetLocalAddress(char* buffer, int32_t size) {
    if (buffer == nullptr) {
        Trace(kNetError, "XoDvNet:: GetLocalAddress Buffer[NULL] Error\n");
        return 0;
    }
    if (size < static_cast<int32_t>(sizeof(kPlaceholder))) {
        if (size > 0) buffer[0] = '\0';
        Trace(kNetError, "XoDvNet:: GetLocalAddress Size[%d] Error\n", size);
        return 0;
    }
    std::memcpy(buffer, kPlaceholder, sizeof(kPlaceholder));

    char hostName[kHostNameSize];
    if (GetLocalHost(hostName, kHostNameSize) == 0) {
        buffer[0] = '\0';
        Trace(kNetSevere, "XoDvNet:: gethostname Error\n");
        return 0;
    }
    Trace(kNetCall, "XoDvNet:: gethostname[%s]\n", hostName);
    return GetAddressByName(hostName, buffer, size);
}

}  // namespace xodvnt
