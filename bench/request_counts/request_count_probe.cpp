// Runs each operation of the request-count table once through XODVNT.dll's
// exports and once as raw Winsock, each between two marker calls that the
// dedicated wineserver's request log shows (count_requests.py reads it).
// Peers run on other threads or in devsim, so only this thread's requests
// between its markers are the operation's. Everything an operation does once
// per thread or process (first-use caches) is done by a warm-up round first.
//   request_count_probe <rounds>      prints ROW lines and this thread's id
// XO_REQUEST_COUNT_HOST names the host folder (default "request-counts",
// without XoDbgOut.dll; "request-counts-traced" has the shipped one, which
// runs at its defaults: the probe clears every XODBGOUT_* variable).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "free_udp_port.h"
#include "host_library.h"
#include "raw_graceful_close.h"
#include "simulator_process.h"
#include "snmp_set_request.h"
#include "unique_resource.h"

namespace {

using xodvnt::UniqueHandle;
using xodvnt::UniqueSocket;

constexpr int kBulk = 64 * 1024;
constexpr int kMessage = 64;
constexpr char kSnmpOid[] = "1.3.6.1.2.1.1.4.0";
constexpr char kSnmpValue[] = "count-contact";

// One marker: a named-event open that fails, one request, whose name the
// log shows. `what` is begin or end.
void Marker(const char* what, int row, const char* side, int round) {
    const std::string name = std::string("XoRequestCount.") + what + "." + std::to_string(row) + "." +
                             side + "." + std::to_string(round);
    ::OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
}

// A span of one operation; a row's count is the sum of its spans.
void Span(int row, const char* side, int round, const std::function<void()>& work) {
    Marker("begin", row, side, round);
    work();
    Marker("end", row, side, round);
}

void LetBytesArrive() { ::Sleep(20); }

UniqueHandle Event() { return UniqueHandle(::CreateEventA(nullptr, FALSE, FALSE, nullptr)); }

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    return a;
}

bool Ready(SOCKET s, bool write, long timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &limit) == 1;
}

// A TCP device on its own thread, one connection after another. `serve` runs
// per connection; `done` is set after each of its steps that the probe waits
// for (bytes sent, answer sent).
class Device {
public:
    using Serve = std::function<void(SOCKET, HANDLE done)>;
    explicit Device(Serve serve) : serve_(std::move(serve)), listener_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in a = Loopback(0);
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        int length = sizeof(a);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        ::listen(listener_.get(), 4);
        thread_ = std::thread([this, listener = listener_.get()] {
            for (;;) {
                const UniqueSocket connection(::accept(listener, nullptr, nullptr));
                if (!connection) return;
                serve_(connection.get(), done_.get());
            }
        });
    }
    ~Device() {
        listener_.reset();
        thread_.join();
    }
    int port() const { return port_; }
    const Serve& serve() const { return serve_; }
    void AwaitStep() const { ::WaitForSingleObject(done_.get(), 10000); }

private:
    Serve serve_;
    UniqueSocket listener_;
    UniqueHandle done_ = Event();
    int port_ = 0;
    std::thread thread_;
};

void DrainUntilEnd(SOCKET s) {
    char sink[4096];
    while (::recv(s, sink, sizeof(sink), 0) > 0) {
    }
}

// The raw side of the device rows: what the library's calls do, by hand.
struct RawDevice {
    UniqueSocket socket;
    bool Open(int port) {
        socket.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in a = Loopback(port);
        return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    }
    int Read(char* data, int size) {
        if (!Ready(socket.get(), false, 50)) return 0;
        return ::recv(socket.get(), data, size, 0);
    }
    int Write(const char* data, int size) {
        if (!Ready(socket.get(), true, 5000)) return 0;
        return ::send(socket.get(), data, size, 0);
    }
    // Ask for the notice, end our side, wait for the device's end, close.
    void Close() {
        xobench::RawGracefulClose(socket);
    }
};

constexpr char kUntracedHost[] = "request-counts";

// The host folder, and what its rows' labels add ("" without XoDbgOut.dll).
std::string HostFolder() {
    char name[64];
    const DWORD length = ::GetEnvironmentVariableA("XO_REQUEST_COUNT_HOST", name, sizeof(name));
    return length > 0 && length < sizeof(name) ? std::string(name, length) : kUntracedHost;
}

void ClearTraceSettings() {
    for (const char* name : {"XODBGOUT_OFF", "XODBGOUT_DEBUGGER", "XODBGOUT_STDERR", "XODBGOUT_FILE",
                             "XODBGOUT_LEVELS", "XODBGOUT_COMPONENTS", "XODBGOUT_DUMP_MAX"}) {
        ::SetEnvironmentVariableA(name, nullptr);
    }
}

struct Probe {
    const xotest::HostLibrary& lib;
    ClientHandle client;
    int rounds;
    std::string labelEnd;  // ", XoDbgOut.dll present" or ""

    void Row(int row, const char* label, int messages) const {
        std::printf("ROW\t%d\t%s%s\t%d\n", row, label, labelEnd.c_str(), messages);
    }
    // Round 0 warms up and is not counted.
    void Rounds(const std::function<void(int round)>& one) const {
        for (int round = 0; round <= rounds; ++round) one(round);
    }

    void BulkRead() const {
        Row(0, "64 KiB device read", 4);  // entry, before recv, dump, count
        // The first 16 KiB are sent before the read begins (a send of all 64
        // KiB may wait for the reader); the read takes what is there.
        Device device([](SOCKET s, HANDLE done) {
            std::vector<char> bytes(kBulk, 'b');
            constexpr int kFirst = 16 * 1024;
            if (::send(s, bytes.data(), kFirst, 0) == kFirst) {
                ::SetEvent(done);
                ::send(s, bytes.data(), kBulk - kFirst, 0);
            }
            DrainUntilEnd(s);
        });
        std::vector<char> buffer(kBulk);
        Rounds([&](int round) {
            lib->OpenDevice(client, device.port(), "127.0.0.1", kBulk);
            device.AwaitStep();
            LetBytesArrive();
            Span(0, "ours", round, [&] { lib->ReadDevice(client, buffer.data(), kBulk); });
            lib->CloseDevice(client);
            RawDevice raw;
            raw.Open(device.port());
            device.AwaitStep();
            Ready(raw.socket.get(), false, 5000);  // the bytes are there before the span
            Span(0, "raw", round, [&] { raw.Read(buffer.data(), kBulk); });
            raw.Close();
        });
    }

    void RequestAndAnswer() const {
        Row(1, "64 B request and answer", 8);  // write: entry, before send, dump, count; read: the same
        Device device([](SOCKET s, HANDLE done) {
            char bytes[kMessage];
            for (;;) {
                int got = 0;
                while (got < kMessage) {
                    const int n = ::recv(s, bytes + got, kMessage - got, 0);
                    if (n <= 0) return;
                    got += n;
                }
                ::send(s, bytes, kMessage, 0);
                ::SetEvent(done);
            }
        });
        Device rawDevice(device.serve());
        char out[kMessage] = {'q'};
        char in[kMessage];
        lib->OpenDevice(client, device.port(), "127.0.0.1", 4096);
        RawDevice raw;
        raw.Open(rawDevice.port());
        Rounds([&](int round) {
            // The answer is waited for between the two spans: the read's
            // count must not depend on how fast the device answers.
            Span(1, "ours", round, [&] { lib->WriteDevice(client, out, kMessage); });
            device.AwaitStep();
            LetBytesArrive();
            Span(1, "ours", round, [&] { lib->ReadDevice(client, in, kMessage); });
            Span(1, "raw", round, [&] { raw.Write(out, kMessage); });
            rawDevice.AwaitStep();
            LetBytesArrive();
            Span(1, "raw", round, [&] { raw.Read(in, kMessage); });
        });
        lib->CloseDevice(client);
        raw.Close();
    }

    void OpenAndClose() const {
        // open: entry, socket layer; close: entry, socket layer, close notice
        Row(2, "device open and close", 5);
        Device device([](SOCKET s, HANDLE) { DrainUntilEnd(s); });
        Rounds([&](int round) {
            Span(2, "ours", round, [&] {
                lib->OpenDevice(client, device.port(), "127.0.0.1", 4096);
                lib->CloseDevice(client);
            });
            RawDevice raw;
            Span(2, "raw", round, [&] {
                raw.Open(device.port());
                raw.Close();
            });
        });
    }

    void UdpDatagram() const {
        // the UDP server lock, before recvfrom, dump, ReadUDPNetwork, Save UDP Data, ReadUDPData
        Row(3, "one UDP datagram taken in and delivered", 6);
        uint16_t serverPort = 0;
        if (lib->OpenUdpServer(client, &serverPort) != 1) {
            std::fprintf(stderr, "request_count_probe: cannot open the UDP server\n");
            return;
        }
        UdpPeer peer;
        std::memset(&peer, 0, sizeof(peer));
        peer.type = XODVNT_PEER_BY_ADDRESS;
        std::strcpy(peer.ip, "127.0.0.1");
        lib->AddIpAddressUdpServer(client, &peer);

        const UniqueSocket rawServer(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in rawAddress = Loopback(0);
        ::bind(rawServer.get(), reinterpret_cast<sockaddr*>(&rawAddress), sizeof(rawAddress));
        int length = sizeof(rawAddress);
        ::getsockname(rawServer.get(), reinterpret_cast<sockaddr*>(&rawAddress), &length);
        const UniqueSocket sender(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        auto send = [&](int port) {
            const char datagram[kMessage] = {'u'};
            const sockaddr_in to = Loopback(port);
            ::sendto(sender.get(), datagram, kMessage, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        };
        char buffer[256];
        Rounds([&](int round) {
            send(serverPort);
            LetBytesArrive();
            Span(3, "ours", round, [&] {
                uint16_t from = 0;
                lib->ReadUdpServer(client, buffer, sizeof(buffer), &peer, &from);
            });
            send(ntohs(rawAddress.sin_port));
            LetBytesArrive();
            Span(3, "raw", round, [&] {
                if (!Ready(rawServer.get(), false, 50)) return;
                sockaddr_in from{};
                int fromLength = sizeof(from);
                ::recvfrom(rawServer.get(), buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength);
            });
        });
        lib->DeleteIpAddressUdpServer(client, &peer);
        lib->CloseUdpServer(client);
    }

    // The device is devsim's agent, in a process of its own, or the
    // benchmarks' fast responder when XO_BENCH_FAST_RESPONDER names it: a
    // wait that finds the answer not there yet costs more requests, so the
    // count depends on how fast the agent answers.
    void SnmpStringSet() const {
        const char* fast = std::getenv("XO_BENCH_FAST_RESPONDER");
        Row(4, fast != nullptr ? "one SNMP string set, fast responder" : "one SNMP string set",
            2);  // request, value length
        std::unique_ptr<xotest::SimulatorProcess> sim;
        std::string agent;
        if (fast != nullptr) {
            agent = fast;
        } else {
            agent = "127.0.0.1:" + std::to_string(xotest::FreeUdpPort());
            sim = std::make_unique<xotest::SimulatorProcess>("--snmp " + agent + " community=" XO_SNMP_COMMUNITY
                                                             " string:" + kSnmpOid + "=x");
        }
        const std::size_t colon = agent.rfind(':');
        const int port = colon == std::string::npos ? 161 : std::atoi(agent.c_str() + colon + 1);
        // The one-socket exchange: the socket stays from set to set.
        const UniqueSocket socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in to = Loopback(port);
        to.sin_addr.s_addr = ::inet_addr(agent.substr(0, colon).c_str());
        int32_t requestId = 0x2000;
        Rounds([&](int round) {
            Span(4, "ours", round, [&] { lib->SnmpStringSend(client, agent.c_str(), kSnmpOid, kSnmpValue); });
            const std::vector<uint8_t> request =
                xobench::SnmpSetRequest(++requestId, XO_SNMP_COMMUNITY, kSnmpOid, kSnmpValue);
            Span(4, "raw", round, [&] {
                ::sendto(socket.get(), reinterpret_cast<const char*>(request.data()), int(request.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                if (!Ready(socket.get(), false, 2000)) return;
                char answer[1500];
                ::recv(socket.get(), answer, sizeof(answer), 0);
            });
        });
    }

    void TraceMessage(const xotest::HostLibrary& library) const {
        Row(5, "one trace message", 1);  // "XoDvNet:: CloseXoNetDevice" on a closed channel
        const xotest::Client closed(library);
        Rounds([&](int round) {
            Span(5, "ours", round, [&] { lib->CloseDevice(closed); });
            Span(5, "raw", round, [] {});
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    int rc = 0;
    try {
        const std::string host = HostFolder();
        ClearTraceSettings();
        xotest::HostLibrary lib(host);
        // Counts that pass because the trace library never loaded prove nothing.
        if ((::GetModuleHandleA("XoDbgOut.dll") != nullptr) != (host != kUntracedHost)) {
            throw std::runtime_error("XoDbgOut.dll is " +
                                     std::string(host == kUntracedHost ? "loaded" : "not loaded") +
                                     " from the host folder " + host);
        }
        const xotest::Client client(lib);
        std::printf("THREAD\t%04lx\n", ::GetCurrentThreadId());
        const Probe probe{lib, client, rounds < 1 ? 1 : rounds,
                          host == kUntracedHost ? "" : ", XoDbgOut.dll present"};
        probe.BulkRead();
        probe.RequestAndAnswer();
        probe.OpenAndClose();
        probe.UdpDatagram();
        probe.SnmpStringSet();
        probe.TraceMessage(lib);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_count_probe: %s\n", e.what());
        rc = 1;
    }
    std::fflush(stdout);
    ::WSACleanup();
    return rc;
}
