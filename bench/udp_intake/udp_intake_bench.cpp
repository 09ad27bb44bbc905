// UDP intake against raw Winsock on loopback: datagrams per second through
// XoDvNet_ReadUdpServer (one registered peer, 128 with the sender last in
// the table, and peers polled round-robin, each sending in turn) and through
// a plain select + recvfrom loop on the same kind of socket, in the same
// run; and the time of a read that finds nothing.
//   udp_intake_bench [--smoke] [host-folder-variant]   (default: bare)
//
// The bound beside each figure is that loop with the work the library must
// do inline: per poll the UDP server lock held around the whole body, and
// one trace lock cycle for each message a delivered datagram needs (the
// receive line, its dump, "ReadUDPNetwork", "Save UDP Data", "ReadUDPData":
// five). An empty read needs the lock alone. Every row runs raw, the bound
// and ours in interleaved blocks (interleaved_blocks.h): a block is one batch
// on each side.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_report.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDatagramSize = 64;
constexpr char kDevice[] = "127.0.0.21";
// The round-robin row's devices: 127.0.0.30 on, each with its own route in
// the test network (scripts/testnet.sh gives 127.0.0.2 to .63 one).
constexpr int kFirstPolledDevice = 30;
constexpr int kPolledPeers = 32;

struct Settings {
    int runs;
    int batch;
    int emptyReads;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The device: a socket that sends to the server's port at its own address
// (under Wine the bind becomes any address; the route makes it the source).
class Device {
public:
    explicit Device(std::string address = kDevice)
        : address_(std::move(address)), socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(address_.c_str());
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    const std::string& address() const { return address_; }
    void SendBatch(uint16_t port, int count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = ::htons(port);
        to.sin_addr.s_addr = ::inet_addr(address_.c_str());
        char data[kDatagramSize];
        std::memset(data, 'd', sizeof(data));
        for (int i = 0; i < count; ++i) {
            ::sendto(socket_.get(), data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
    }

private:
    std::string address_;
    xodvnt::UniqueSocket socket_;
};

// Datagrams per second of one run: a batch waits in the socket's buffer,
// then `receive` is called until it has handed out the whole batch.
double Rate(Device& device, uint16_t port, int batch, const std::function<bool()>& receive) {
    device.SendBatch(port, batch);
    const auto start = Clock::now();
    int got = 0;
    for (int attempts = 0; got < batch && attempts < batch * 4; ++attempts) {
        if (receive()) ++got;
    }
    return double(got) / Seconds(Clock::now() - start);
}

// The same with every device of `devices` sending `perDevice` datagrams in
// turn (one each, round after round), and `poll(i)` asking for device i's,
// round-robin, until all are handed out.
double RoundRobinRate(std::vector<Device>& devices, uint16_t port, int perDevice,
                      const std::function<bool(size_t)>& poll) {
    for (int round = 0; round < perDevice; ++round) {
        for (Device& device : devices) device.SendBatch(port, 1);
    }
    const int total = perDevice * int(devices.size());
    const auto start = Clock::now();
    int got = 0;
    for (int attempts = 0; got < total && attempts < total * 4; ++attempts) {
        if (poll(size_t(attempts) % devices.size())) ++got;
    }
    return double(got) / Seconds(Clock::now() - start);
}

class RawServer {
public:
    RawServer() : socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
        int length = sizeof(any);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ::ntohs(any.sin_port);
    }
    uint16_t port() const { return port_; }
    // One 50 ms readiness wait and one receive, as the library does.
    bool Receive() {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket_.get(), &set);
        timeval limit{0, 50000};
        if (::select(0, &set, nullptr, nullptr, &limit) != 1) return false;
        sockaddr_in from{};
        int fromLength = sizeof(from);
        return ::recvfrom(socket_.get(), buffer_, sizeof(buffer_), 0, reinterpret_cast<sockaddr*>(&from),
                          &fromLength) > 0;
    }
    // The same with the library's required work inline: the UDP server lock
    // held throughout, one trace lock cycle per message where it is written.
    bool ReceiveWithWork() {
        const xobench::HeldLock server(xobench::HeldLock::kUdpLockName);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket_.get(), &set);
        timeval limit{0, 50000};
        if (::select(0, &set, nullptr, nullptr, &limit) != 1) return false;
        xobench::LockCycles(1);  // before the receive
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const bool got = ::recvfrom(socket_.get(), buffer_, sizeof(buffer_), 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength) > 0;
        if (got) xobench::LockCycles(4);  // its dump, ReadUDPNetwork, Save UDP Data, ReadUDPData
        return got;
    }

private:
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
    char buffer_[256];
};

UdpPeer AddressPeer(const std::string& ip) {
    UdpPeer peer;
    std::memset(&peer, 0, sizeof(peer));
    peer.type = 1;
    std::memcpy(peer.ip, ip.data(), ip.size());
    return peer;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings{15, 100, 10};
    std::string variant = "bare";
    if (xobench::SmokeRun(argc, argv)) settings = Settings{3, 20, 3};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") != 0) variant = argv[i];
    }
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    try {
        xotest::HostLibrary library(variant);
        xotest::Client client(library);
        Device device;
        auto perDatagram = [](double rate) { return rate > 0 ? 1e6 / rate : -1.0; };
        auto rate = [](double micros) { return 1e6 / micros; };

        RawServer raw;
        uint16_t port = 0;
        if (library->OpenUdpServer(client, &port) != 1) {
            std::fprintf(stderr, "udp_intake_bench: cannot open the UDP server\n");
            return 1;
        }
        char buffer[256];
        UdpPeer asked = AddressPeer(kDevice);
        auto ours = [&] {
            uint16_t from = 0;
            return library->ReadUdpServer(client, buffer, sizeof(buffer), &asked, &from) > 0;
        };

        struct Table {
            const char* name;
            int others;  // peers before the sender in the table
        };
        std::printf("UDP intake, %d-byte datagrams, %d blocks of %d, host folder %s\n", kDatagramSize,
                    settings.runs, settings.batch, variant.c_str());
        bool ok = true;
        for (const Table t :
             {Table{"udp intake, 1 peer", 0}, Table{"udp intake, 128 peers (sender last)", 127}}) {
            for (int i = 0; i < t.others; ++i) {
                const UdpPeer other = AddressPeer("127.0.1." + std::to_string(i));
                library->AddIpAddressUdpServer(client, &other);
            }
            library->AddIpAddressUdpServer(client, &asked);
            const xobench::RowBlocks row = xobench::RunInterleaved(
                settings.runs,
                [&] { return perDatagram(Rate(device, raw.port(), settings.batch, [&] { return raw.Receive(); })); },
                [&] {
                    return perDatagram(
                        Rate(device, raw.port(), settings.batch, [&] { return raw.ReceiveWithWork(); }));
                },
                [&] { return perDatagram(Rate(device, port, settings.batch, ours)); });
            ok = ok && row.ok;
            xobench::PrintBlockRow(t.name, "dgram/s", row, rate);
            library->DeleteIpAddressUdpServer(client, &asked);
            for (int i = 0; i < t.others; ++i) {
                const UdpPeer other = AddressPeer("127.0.1." + std::to_string(i));
                library->DeleteIpAddressUdpServer(client, &other);
            }
        }

        // Peers polled round-robin, each device sending in turn: the rate one
        // poll loop holds (one datagram taken in per poll, whoever sent it).
        {
            std::vector<Device> devices;
            std::vector<UdpPeer> peers;
            for (int i = 0; i < kPolledPeers; ++i) {
                devices.emplace_back("127.0.0." + std::to_string(kFirstPolledDevice + i));
                peers.push_back(AddressPeer(devices.back().address()));
                library->AddIpAddressUdpServer(client, &peers.back());
            }
            const int perDevice = std::max(1, settings.batch / kPolledPeers);
            auto oursPolled = [&](size_t i) {
                uint16_t from = 0;
                return library->ReadUdpServer(client, buffer, sizeof(buffer), &peers[i], &from) > 0;
            };
            const xobench::RowBlocks row = xobench::RunInterleaved(
                settings.runs,
                [&] {
                    return perDatagram(RoundRobinRate(devices, raw.port(), perDevice,
                                                      [&](size_t) { return raw.Receive(); }));
                },
                [&] {
                    return perDatagram(RoundRobinRate(devices, raw.port(), perDevice,
                                                      [&](size_t) { return raw.ReceiveWithWork(); }));
                },
                [&] { return perDatagram(RoundRobinRate(devices, port, perDevice, oursPolled)); });
            ok = ok && row.ok;
            xobench::PrintBlockRow("udp intake, " + std::to_string(kPolledPeers) + " peers polled round-robin",
                                   "dgram/s", row, rate);
            for (const UdpPeer& peer : peers) library->DeleteIpAddressUdpServer(client, &peer);
        }

        // A read that finds nothing waits its 50 ms under the lock, and
        // writes no message: the bound holds the lock around raw's wait.
        library->AddIpAddressUdpServer(client, &asked);
        auto timed = [](const std::function<bool()>& read) {
            const auto start = Clock::now();
            read();
            return Seconds(Clock::now() - start) * 1e6;
        };
        const xobench::RowBlocks empty = xobench::RunInterleaved(
            settings.emptyReads, [&] { return timed([&] { return raw.Receive(); }); },
            [&] { return timed([&] { return raw.ReceiveWithWork(); }); }, [&] { return timed(ours); });
        ok = ok && empty.ok;
        xobench::PrintBlockRow("udp read that finds nothing", "ms/op", empty,
                               [](double micros) { return micros / 1e3; });
        library->DeleteIpAddressUdpServer(client, &asked);
        library->CloseUdpServer(client);
        if (!ok) {
            std::fprintf(stderr, "udp_intake_bench: a block failed\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "udp_intake_bench: %s\n", error.what());
        return 1;
    }
    ::WSACleanup();
    return 0;
}
