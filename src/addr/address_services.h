// Address services: host name, local address, name resolution under the
// process-wide resolver lock, and the local adapter on a device's subnet.
// They use no client state, so the library calls them directly too.
#pragma once

#include <cstdint>

namespace xodvnt {

int32_t GetLocalHost(char* buffer, int32_t size);
int32_t GetLocalAddress(char* buffer, int32_t size);
int32_t GetAddressByName(const char* name, char* buffer, int32_t size);
int32_t GetLocalAddressEx(const char* deviceAddress, char* buffer, int32_t size);

}  // namespace xodvnt
