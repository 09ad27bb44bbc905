// A plant host in C++, in the shape a real host takes: its owners kept in a
// struct and in vectors that grow. It talks to each TCP device, hears one
// device registered by node name and one by address on the UDP server, sends
// a key by SNMP and verifies the device password read from standard input.
//   plant_host <udp-port> <node-name> <device-ip> <snmp-device> <tcp-device>...
// <snmp-device> and each <tcp-device> are ip:port. Exits 0 when every step
// worked and the password was verified, 1 otherwise, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "xodvnt.hpp"

namespace {

struct TcpDevice {
    std::string ip;
    int32_t port;
    xodvnt::DeviceChannel channel;  // holds the client object it was opened on
};

// Every owner of the host in one place. Members end in reverse order, but
// any order would do: each owner keeps alive what it depends on.
struct Plant {
    xodvnt::Client control{xodvnt::LinkedApi()};  // SNMP and the UDP server
    xodvnt::UdpServer server;
    std::vector<xodvnt::PeerRegistration> peers;
    std::vector<TcpDevice> devices;  // one client object each: a client has one channel
};

// The text a device should echo back, read in reads of up to 50 ms each for
// about two seconds; true when all of it came back.
bool Echoes(xodvnt::DeviceChannel& channel, const std::string& text) {
    const xodvnt::TransferResult sent = channel.Write(text);
    if (!sent || static_cast<std::size_t>(sent.bytes) != text.size()) return false;
    std::string answer;
    char buffer[64];
    for (int idle = 0; answer.size() < text.size() && idle < 40;) {
        const xodvnt::TransferResult got = channel.Read(buffer, text.size() - answer.size());
        if (got.status == xodvnt::Transfer::Error) return false;
        if (got.status == xodvnt::Transfer::Nothing) ++idle;
        answer.append(buffer, static_cast<std::size_t>(got.bytes));
    }
    return answer == text;
}

bool SplitAddress(const std::string& text, std::string& ip, int32_t& port) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    ip = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
    return port > 0 && port < 65536;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: plant_host <udp-port> <node-name> <device-ip> <snmp-device> "
                             "<tcp-device>...\n");
        return 2;
    }
    const uint16_t udpPort = static_cast<uint16_t>(std::atoi(argv[1]));
    const char* node = argv[2];
    const char* deviceIp = argv[3];
    const char* snmpDevice = argv[4];
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "no password on standard input\n");
        return 2;
    }
    if (password.back() == '\r') password.pop_back();

    Plant plant;
    if (!plant.control) {
        std::printf("no memory for a client object\n");
        return 1;
    }
    bool allWorked = true;

    // TCP: each device on a client object of its own, which the channel keeps.
    for (int i = 5; i < argc; ++i) {
        TcpDevice device{"", 0, {}};
        if (!SplitAddress(argv[i], device.ip, device.port)) {
            std::fprintf(stderr, "not ip:port: %s\n", argv[i]);
            return 2;
        }
        device.channel =
            xodvnt::Client(xodvnt::LinkedApi()).OpenDevice(device.port, device.ip.c_str(), 256);
        plant.devices.push_back(std::move(device));
    }
    for (std::size_t i = 0; i < plant.devices.size(); ++i) {
        TcpDevice& device = plant.devices[i];
        const std::string text = "hello device " + std::to_string(i + 1);
        const bool echoed = device.channel && Echoes(device.channel, text);
        std::printf("tcp %s:%d: %s\n", device.ip.c_str(), static_cast<int>(device.port),
                    !device.channel ? "cannot connect" : echoed ? text.c_str() : "no echo");
        allWorked = allWorked && echoed;
    }

    // UDP: one device by node name, one by address, each until its first datagram.
    plant.server = plant.control.OpenUdpServer(udpPort);
    if (!plant.server) {
        std::printf("cannot open the UDP server on port %u\n", static_cast<unsigned>(udpPort));
        return 1;
    }
    plant.peers.push_back(plant.server.Add(xodvnt::PeerByNode(node)));
    plant.peers.push_back(plant.server.Add(xodvnt::PeerByAddress(deviceIp)));
    std::vector<bool> heard(plant.peers.size(), false);
    for (std::size_t i = 0; i < plant.peers.size(); ++i) {
        if (!plant.peers[i]) {
            std::printf("udp peer %s refused: %s\n", i == 0 ? node : deviceIp,
                        plant.peers[i].error().message().c_str());
            heard[i] = true;  // nothing to wait for
            allWorked = false;
        }
    }
    const std::time_t deadline = std::time(nullptr) + 10;
    char data[256];
    for (std::size_t waiting = 2; waiting > 0 && std::time(nullptr) < deadline;) {
        for (std::size_t i = 0; i < plant.peers.size(); ++i) {
            if (heard[i]) continue;
            uint16_t from = 0;
            const xodvnt::TransferResult got = plant.peers[i].Read(data, sizeof(data), &from);
            if (!got) continue;
            heard[i] = true;
            --waiting;
            if (i == 0) {
                std::printf("udp %s: status message, learned at %s\n", node,
                            std::string(plant.peers[i].address()).c_str());
            } else {
                std::printf("udp %s: %.*s\n", deviceIp, static_cast<int>(got.bytes), data);
            }
        }
    }
    for (std::size_t i = 0; i < plant.peers.size(); ++i) {
        if (heard[i]) continue;
        std::printf("udp %s: nothing within 10 s\n", i == 0 ? node : deviceIp);
        allWorked = false;
    }

    // SNMP: a key set on the device, then its password verified.
    const std::error_code sent =
        plant.control.SnmpStringSend(snmpDevice, "1.3.6.1.4.1.7391.9.2.0", "key-2026");
    std::printf("snmp key: %s\n", sent ? sent.message().c_str() : "set");
    const std::error_code verified = plant.control.SnmpVerifyPassword(snmpDevice, password.c_str());
    std::printf("password: %s\n", verified.message().c_str());
    return allWorked && !sent && !verified ? 0 : 1;
}
