#include "udp_device.h"

#include <cstdlib>
#include <stdexcept>

#include "simulator_process.h"
#include "test_winsock.h"

namespace xotest {
namespace {

sockaddr_in At(const char* address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = ::htons(port);
    result.sin_addr.s_addr = ::inet_addr(address);
    return result;
}

}  // namespace

UdpDevice::UdpDevice(const std::string& address) : address_(address) {
    StartWinsock();
    socket_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in local = At(address.c_str(), 0);
    int length = sizeof(local);
    if (!socket_ ||
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw std::runtime_error("udp device cannot bind " + address);
    }
    port_ = ::ntohs(local.sin_port);
}

bool UdpDevice::Send(uint16_t serverPort, const std::string& bytes) {
    const sockaddr_in to = At(address_.c_str(), serverPort);
    return ::sendto(socket_.get(), bytes.data(), int(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == int(bytes.size());
}

bool UdpDevice::Receive(std::string& bytes, DWORD timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket_.get(), &set);
    timeval limit{long(timeoutMs / 1000), long(timeoutMs % 1000) * 1000};
    if (::select(0, &set, nullptr, nullptr, &limit) != 1) return false;
    char buffer[2048];
    const int got = ::recvfrom(socket_.get(), buffer, sizeof(buffer), 0, nullptr, nullptr);
    if (got < 0) return false;
    bytes.assign(buffer, size_t(got));
    return true;
}

std::string StatusDatagram(const std::string& text) {
    return std::string("\x01\x00\x00\x00", 4) + text + std::string(1, '\0');
}

std::string DevicePort(const SimulatorProcess& sim, const std::string& address) {
    const std::string key = "udp: device " + address + " port ";
    const std::size_t at = sim.banner().find(key);
    return at == std::string::npos
               ? "?"
               : std::to_string(std::atoi(sim.banner().c_str() + at + key.size()));
}

}  // namespace xotest
