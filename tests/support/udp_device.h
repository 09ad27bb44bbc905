// A device played by the test on UDP: a socket bound to one address of the
// loopback range (any port), so that several 127.x addresses act as distinct
// devices on one machine. Sends datagrams to the server and takes what the
// server sends back. Under Wine the socket ends up bound to any address, so
// datagrams go to the server's port at the device's own address: the test
// network gives each 127.0.0.x (2..63) a route that makes it the source.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "free_udp_port.h"
#include "unique_resource.h"

namespace xotest {

class UdpDevice {
public:
    explicit UdpDevice(const std::string& address);  // throws when it cannot bind
    UdpDevice(const UdpDevice&) = delete;
    UdpDevice& operator=(const UdpDevice&) = delete;

    const std::string& address() const { return address_; }
    uint16_t port() const { return port_; }
    // One datagram to the server (bound to any address) at `serverPort`;
    // false when the send failed.
    bool Send(uint16_t serverPort, const std::string& bytes);
    // The next datagram, or false when none came within the limit.
    bool Receive(std::string& bytes, DWORD timeoutMs = 3000);

private:
    std::string address_;
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
};

// A status datagram: type byte 1, three bytes, then the text and its NUL.
std::string StatusDatagram(const std::string& text);

class SimulatorProcess;
// The port the simulator's UDP device at `address` sends from, as its banner
// tells it; "?" when the banner does not name that device.
std::string DevicePort(const SimulatorProcess& sim, const std::string& address);

}  // namespace xotest
