// UDP intake against raw Winsock on loopback: datagrams per second through
// XoDvNet_ReadUdpServer (one registered peer, and 128 with the sender last
// in the table) and through a plain select + recvfrom loop on the same kind
// of socket, in the same run; and the time of a read that finds nothing.
//   udp_intake_bench [--smoke] [host-folder-variant]   (default: bare)
//
// The bound beside each figure is the work the library must do: the raw
// figure plus, per datagram, one named-mutex cycle for the UDP server lock
// and one for each trace message a delivered datagram needs (the receive
// line, its dump, "ReadUDPNetwork", "Save UDP Data", "ReadUDPData": five),
// the cycle measured in the same run. An empty read needs the lock alone.
// Every row runs raw, ours and the lock cycle in interleaved blocks
// (interleaved_blocks.h): a block is one batch on each side.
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

constexpr int kMutexCyclesPerDatagram = 1 + 5;
constexpr int kDatagramSize = 64;
constexpr char kDevice[] = "127.0.0.21";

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
    Device() : socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(kDevice);
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    void SendBatch(uint16_t port, int count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = ::htons(port);
        to.sin_addr.s_addr = ::inet_addr(kDevice);
        char data[kDatagramSize];
        std::memset(data, 'd', sizeof(data));
        for (int i = 0; i < count; ++i) {
            ::sendto(socket_.get(), data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
    }

private:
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
        constexpr int kCycles = 200;  // per measurement of the lock's cost
        auto cycle = [] { return xobench::MutexCycleMicros(kCycles); };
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
                [&] {
                    const double r = Rate(device, raw.port(), settings.batch, [&] { return raw.Receive(); });
                    return xobench::BlockFigure{perDatagram(r), double(kMutexCyclesPerDatagram)};
                },
                [&] { return xobench::BlockFigure{perDatagram(Rate(device, port, settings.batch, ours)), 0}; },
                cycle);
            ok = ok && row.ok;
            xobench::PrintBlockRow(t.name, "dgram/s", row, rate);
            library->DeleteIpAddressUdpServer(client, &asked);
            for (int i = 0; i < t.others; ++i) {
                const UdpPeer other = AddressPeer("127.0.1." + std::to_string(i));
                library->DeleteIpAddressUdpServer(client, &other);
            }
        }

        // A read that finds nothing waits its 50 ms under the lock, and
        // writes no message: the bound is raw plus the lock's cycle.
        library->AddIpAddressUdpServer(client, &asked);
        auto timed = [](const std::function<bool()>& read) {
            const auto start = Clock::now();
            read();
            return xobench::BlockFigure{Seconds(Clock::now() - start) * 1e6, 0};
        };
        const xobench::RowBlocks empty = xobench::RunInterleaved(
            settings.emptyReads,
            [&] {
                xobench::BlockFigure f = timed([&] { return raw.Receive(); });
                f.messages = 1;
                return f;
            },
            [&] { return timed(ours); }, cycle);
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
