// The exported interface: each function forwards to one operation and
// returns its result unchanged. Nothing here throws. The per-client exports
// go through the client object; the process-wide ones (UDP server, address
// services) go straight to their subsystem and never look at the handle.
// Each one is a line of XODVNT_EXPORT_LIST (xodvnt.h): the compiler refuses
// a definition whose signature differs from its line there, and the link
// refuses a listed export (named in the .def made from the list) left
// undefined here.
#include "addr/address_services.h"
#include "api/xodvnet.h"
#include "udp/udp_server.h"
#include "xodvnt.h"

using xodvnt::FromHandle;

extern "C" {

int32_t XODVNT_API XoDvNet_New(ClientHandle* handle) { return xodvnt::NewClient(handle); }

int32_t XODVNT_API XoDvNet_Delete(ClientHandle handle) { return xodvnt::DeleteClient(handle); }

int32_t XODVNT_API XoDvNet_OpenDevice(ClientHandle handle, int32_t port, const char* address,
                                      int32_t readSize) {
    return FromHandle(handle)->OpenXoNetDevice(port, address, readSize);
}

int32_t XODVNT_API XoDvNet_ReadDevice(ClientHandle handle, void* buffer, int32_t wanted) {
    return FromHandle(handle)->ReadXoNetDevice(buffer, wanted);
}

int32_t XODVNT_API XoDvNet_WriteDevice(ClientHandle handle, const void* data, int32_t length) {
    return FromHandle(handle)->WriteXoNetDevice(data, length);
}

void XODVNT_API XoDvNet_CloseDevice(ClientHandle handle) { FromHandle(handle)->CloseXoNetDevice(); }

int32_t XODVNT_API XoDvNet_OpenUdpServer(ClientHandle /*handle*/, uint16_t* port) {
    return xodvnt::OpenXoNetUdpServer(port);
}

void XODVNT_API XoDvNet_CloseUdpServer(ClientHandle /*handle*/) {
    xodvnt::CloseXoNetUdpServer();
}

void XODVNT_API XoDvNet_AddIpAddressUdpServer(ClientHandle /*handle*/, const UdpPeer* peer) {
    xodvnt::AddIpAddressXoNetUdpServer(peer);
}

void XODVNT_API XoDvNet_DeleteIpAddressUdpServer(ClientHandle /*handle*/, const UdpPeer* peer) {
    xodvnt::DeleteIpAddressXoNetUdpServer(peer);
}

int32_t XODVNT_API XoDvNet_ReadUdpServer(ClientHandle /*handle*/, void* buffer, int32_t size,
                                         UdpPeer* peer, uint16_t* senderPort) {
    return xodvnt::ReadXoNetUdpServer(buffer, size, peer, senderPort);
}

int32_t XODVNT_API XoDvNet_WriteUdpServer(ClientHandle /*handle*/, const void* data, int32_t length,
                                          const char* address, uint16_t port) {
    return xodvnt::WriteXoNetUdpServer(data, length, address, port);
}

int32_t XODVNT_API XoDvNet_GetLocalHost(ClientHandle /*handle*/, char* buffer, int32_t size) {
    return xodvnt::GetLocalHost(buffer, size);
}

int32_t XODVNT_API XoDvNet_GetLocalAddress(ClientHandle /*handle*/, char* buffer, int32_t size) {
    return xodvnt::GetLocalAddress(buffer, size);
}

int32_t XODVNT_API XoDvNet_GetAddressByName(ClientHandle /*handle*/, const char* name, char* buffer,
                                            int32_t size) {
    return xodvnt::GetAddressByName(name, buffer, size);
}

int32_t XODVNT_API XoDvNet_GetLocalAddressEx(ClientHandle /*handle*/, const char* deviceAddress,
                                             char* buffer, int32_t size) {
    return xodvnt::GetLocalAddressEx(deviceAddress, buffer, size);
}

int32_t XODVNT_API XoDvNet_SnmpStringSend(ClientHandle handle, const char* address,
                                          const char* oid, const char* value) {
    return FromHandle(handle)->SendSnmpString(address, oid, value);
}

int32_t XODVNT_API XoDvNet_SnmpVerifyPassword(ClientHandle handle, const char* address,
                                              const char* password) {
    return FromHandle(handle)->VerifySnmpPassword(address, password);
}

}  // extern "C"
