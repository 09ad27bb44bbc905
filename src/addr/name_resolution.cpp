// GetAddressByName: a host name to dotted IPv4 text, read out of the
// resolver's static storage under the resolver lock.
#include <winsock2.h>

#include <atomic>
#include <cstring>

#include "addr/address_seams.h"
#include "addr/address_services.h"
#include "addr/resolver_lock.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

std::atomic<HostLookupFn> g_hostLookup{&::gethostbyname};

}  // namespace

HostLookupFn SetHostLookupForTesting(HostLookupFn lookup) {
    return g_hostLookup.exchange(lookup != nullptr ? lookup : &::gethostbyname);
}

// Writes the first address of the name's host record, with its terminator,
// or the empty text when the name does not resolve. A text that does not fit
// leaves the buffer as it was and leaves WSAEINVAL as the last error.
int32_t GetAddressByName(const char* name, char* buffer, int32_t size) {
    if (name == nullptr) {
        Trace(kNetError, "GetAddressByName: Name[NULL] Error\n");
        return 0;
    }
    if (buffer == nullptr) {
        Trace(kNetError, "GetAddressByName: Buffer[NULL] Error\n");
        return 0;
    }
    if (size <= 0) {
        Trace(kNetError, "GetAddressByName: Size[%d] Error\n", size);
        return 0;
    }

    LockHold lock = LockXoWinsock();
    if (!lock) {
        Trace(kNetSevere, "GetAddressByName: LockXoWinsock Error\n");
        return 0;
    }

    const hostent* host = g_hostLookup.load()(name);
    if (host == nullptr) {
        const int error = ::WSAGetLastError();
        buffer[0] = '\0';
        Trace(kNetError, "GetAddressByName: gethostbyname[%s] Error[%d]\n", name, error);
        return 0;
    }
    if (host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        buffer[0] = '\0';
        Trace(kNetError, "GetAddressByName: gethostbyname[%s] No Address\n", name);
        return 0;
    }

    in_addr address;
    std::memcpy(&address, host->h_addr_list[0], sizeof(address));
    const char* text = ::inet_ntoa(address);
    const std::size_t length = std::strlen(text);

    const bool fits = length < static_cast<std::size_t>(size);
    if (fits) {
        std::memcpy(buffer, text, length + 1);
        Trace(kNetInfo, "XoDvNet:: HostName[%s] IpAddress[%s]\n", name, buffer);
    } else {
        ::WSASetLastError(WSAEINVAL);
        Trace(kNetSevere, "GetAddressByName: WSAEINVAL Error\n");
    }
    lock.Release();
    // The trace and the release make system calls of their own; the caller
    // still finds the error this call set.
    if (!fits) ::WSASetLastError(WSAEINVAL);
    return fits ? 1 : 0;
}

}  // namespace xodvnt
