// The client object's address services: they use no state of the object.
#include "addr/address_services.h"
#include "api/xodvnet.h"

namespace xodvnt {

int32_t XoDvNet::GetLocalHost(char* buffer, int32_t size) {
    return xodvnt::GetLocalHost(buffer, size);
}

int32_t XoDvNet::GetLocalAddress(char* buffer, int32_t size) {
    return xodvnt::GetLocalAddress(buffer, size);
}

int32_t XoDvNet::GetAddressByName(const char* name, char* buffer, int32_t size) {
    return xodvnt::GetAddressByName(name, buffer, size);
}

int32_t XoDvNet::GetLocalAddressEx(const char* deviceAddress, char* buffer, int32_t size) {
    return xodvnt::GetLocalAddressEx(deviceAddress, buffer, size);
}

}  // namespace xodvnt
