// XoDvNet: the client object behind each ClientHandle. Built in order from
// the socket layer base (Windows Sockets start), the SNMP binding and the
// device channel, which starts closed. Every method forwards to one
// subsystem. The UDP server and the address services use no field of the
// object: their exports call the subsystems directly, without the handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/device_channel.h"
#include "net/xonet.h"
#include "snmp/snmp_binding.h"
#include "xodvnt.h"

namespace xodvnt {

class XoDvNet : public XoNet {
public:
    XoDvNet() = default;
    // Members go in reverse: an open device channel is closed first, then the
    // SNMP binding goes, then the Windows Sockets cleanup of the base.
    ~XoDvNet() = default;

    // Device channel.
    int32_t OpenXoNetDevice(int32_t port, const char* address, int32_t readSize);
    void CloseXoNetDevice();
    int32_t ReadXoNetDevice(void* buffer, int32_t wanted);
    int32_t WriteXoNetDevice(const void* data, int32_t length);

    // SNMP services: forwarders, named as the trace names them, to the
    // string set and the password verification of src/snmp.
    int32_t SendSnmpString(const char* address, const char* oid, const char* value);
    int32_t VerifySnmpPassword(const char* address, const char* password);

private:
    SnmpBinding snmp_;
    DeviceChannel channel_;
};

// New and Delete of the exported interface. Memory comes from the C run-time
// heap; New returns 0 and writes nothing when none can be had.
int32_t NewClient(ClientHandle* handle);
int32_t DeleteClient(ClientHandle handle);

inline XoDvNet* FromHandle(ClientHandle handle) { return reinterpret_cast<XoDvNet*>(handle); }

// Seam for tests: the allocator New uses (null restores malloc).
using ClientAllocatorFn = void* (*)(std::size_t);
ClientAllocatorFn SetClientAllocatorForTesting(ClientAllocatorFn allocator);

}  // namespace xodvnt
