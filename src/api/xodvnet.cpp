// The client object: its life on the run-time heap, and every method as a
// forwarder to the subsystem that does the work.
#include "api/xodvnet.h"

#include <cstdlib>
#include <new>

#include "snmp/password_verify.h"
#include "snmp/snmp_string_send.h"

namespace xodvnt {
namespace {
ClientAllocatorFn g_allocate = std::malloc;
}

ClientAllocatorFn SetClientAllocatorForTesting(ClientAllocatorFn allocator) {
    ClientAllocatorFn old = g_allocate;
    g_allocate = allocator != nullptr ? allocator : std::malloc;
    return old;
}

int32_t NewClient(ClientHandle* handle) {
    void* memory = g_allocate(sizeof(XoDvNet));
    if (memory == nullptr) return 0;
    try {
        XoDvNet* client = new (memory) XoDvNet();
        *handle = reinterpret_cast<ClientHandle>(client);
        return 1;
    } catch (...) {
        std::free(memory);
        return 0;
    }
}

int32_t DeleteClient(ClientHandle handle) {
    if (handle == nullptr) return 1;
    XoDvNet* client = FromHandle(handle);
    client->~XoDvNet();
    std::free(client);
    return 1;
}

int32_t XoDvNet::OpenXoNetDevice(int32_t port, const char* address, int32_t readSize) {
    return channel_.Open(port, address, readSize);
}

void XoDvNet::CloseXoNetDevice() { channel_.Close(); }

int32_t XoDvNet::ReadXoNetDevice(void* buffer, int32_t wanted) {
    return channel_.Read(buffer, wanted);
}

int32_t XoDvNet::WriteXoNetDevice(const void* data, int32_t length) {
    return channel_.Write(data, length);
}

int32_t XoDvNet::SendSnmpString(const char* address, const char* oid, const char* value) {
    return SetStringOnDevice(snmp_, address, oid, value);
}

int32_t XoDvNet::VerifySnmpPassword(const char* address, const char* password) {
    return VerifyDevicePassword(snmp_, address, password);
}

}  // namespace xodvnt
