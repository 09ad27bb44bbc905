// GetLocalHost: the local host's name, straight from the platform.
#include <winsock2.h>

#include <cstring>

#include "addr/address_services.h"
#include "trace/trace_channel.h"

namespace xodvnt {

int32_t GetLocalHost(char* buffer, int32_t size) {
    if (buffer == nullptr) {
        Trace(kNetError, "XoDvNet:: GetLocalHost Buffer[NULL] Error\n");
        return 0;
    }
    if (size <= 0) {
        Trace(kNetError, "XoDvNet:: GetLocalHost Size[%d] Error\n", size);
        return 0;
    }
    // A name that fills the buffer without its terminator is no name.
    if (::gethostname(buffer, size) == SOCKET_ERROR ||
        std::memchr(buffer, '\0', static_cast<std::size_t>(size)) == nullptr) {
        buffer[0] = '\0';
        Trace(kNetSevere, "XoDvNet:: GetLocalHost gethostname Error\n");
        return 0;
    }
    Trace(kNetCall, "XoDvNet:: GetLocalHost[%s]\n", buffer);
    return 1;
}

}  // namespace xodvnt
