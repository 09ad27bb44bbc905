// The device channel through XODVNT.dll's exports (loaded from the host
// folder "bare", as a host loads it, so the trace channel is closed and each
// message costs its lock cycle alone) against raw Winsock with the same sizes
// on the same kind of loopback peer: bulk receive, 64-byte request and
// answer, and the close of a device that answers the shutdown.
//   device_channel_bench [--smoke]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "host_library.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

// Trace messages the library must write, by call (each costs one lock cycle).
constexpr int kReceivingReadMessages = 4;  // entry, before recv, dump, count
constexpr int kEmptyReadMessages = 2;      // entry, count 0
constexpr int kWriteMessages = 4;          // entry, before send, dump, count
constexpr int kCloseMessages = 3;          // entry, socket layer, close notice

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A loopback device. 'e' echoes; 's' streams `bulk` bytes and then only
// reads; 'c' reads until our end of stream and then closes, as a device that
// answers the shutdown. Serves one connection after another.
class Peer {
public:
    Peer(char mode, long long bulk = 0)
        : mode_(mode), bulk_(bulk), listener_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_.get(), 8);
        thread_ = std::thread([this, listener = listener_.get()] { Serve(listener); });
    }
    ~Peer() {
        listener_.reset();  // ends the accept
        thread_.join();
    }
    int port() const { return port_; }

private:
    // Takes the listener by value: the owner's field is cleared as it closes.
    void Serve(SOCKET listener) {
        std::vector<char> buffer(64 * 1024, 'x');
        for (;;) {
            const xodvnt::UniqueSocket connection(::accept(listener, nullptr, nullptr));
            if (!connection) return;
            const SOCKET s = connection.get();
            int n;
            if (mode_ == 'e') {
                while ((n = ::recv(s, buffer.data(), int(buffer.size()), 0)) > 0) ::send(s, buffer.data(), n, 0);
            } else {
                for (long long sent = 0; mode_ == 's' && sent < bulk_;) {
                    n = ::send(s, buffer.data(), int(std::min<long long>(buffer.size(), bulk_ - sent)), 0);
                    if (n <= 0) break;
                    sent += n;
                }
                while (::recv(s, buffer.data(), int(buffer.size()), 0) > 0) {
                }
            }
        }
    }

    char mode_;
    long long bulk_;
    xodvnt::UniqueSocket listener_;
    int port_ = 0;
    std::thread thread_;
};

// One way to reach the device; counts the trace messages its calls require.
struct Transport {
    virtual ~Transport() = default;
    virtual bool Open(int port, int readSize) = 0;
    virtual int Write(const char* data, int length) = 0;
    virtual int Read(char* data, int wanted) = 0;  // 0: nothing within 50 ms
    virtual void Close() = 0;
    long long messages = 0;
};

// The same shapes as the library's calls: a readiness wait, then one call.
struct RawWinsock : Transport {
    xodvnt::UniqueSocket socket;
    bool Open(int port, int) override {
        socket.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(port));
        a.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        return ::connect(socket.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    static bool Ready(SOCKET s, bool write, long timeoutUs) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval limit{0, timeoutUs};
        return ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &limit) > 0;
    }
    int Write(const char* data, int length) override {
        if (!Ready(socket.get(), true, 999999)) return 0;
        return ::send(socket.get(), data, length, 0);
    }
    int Read(char* data, int wanted) override {
        if (!Ready(socket.get(), false, 50000)) return 0;
        const int n = ::recv(socket.get(), data, wanted, 0);
        return n == 0 ? -1 : n;
    }
    // What the library's close does: ask for the notice, end our side, wait.
    void Close() override {
        const xodvnt::UniqueSocketEvent owned(::WSACreateEvent());
        WSAEVENT event = owned.get();
        const SOCKET s = socket.get();
        ::WSAEventSelect(s, event, FD_READ | FD_CLOSE);
        ::shutdown(s, SD_SEND);
        char sink[256];
        for (;;) {
            if (::WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE) != WSA_WAIT_EVENT_0) break;
            WSANETWORKEVENTS events;
            ::WSAEnumNetworkEvents(s, event, &events);
            if (events.lNetworkEvents & FD_CLOSE) break;
            while (::recv(s, sink, sizeof(sink), 0) > 0) {
            }
        }
        socket.reset();  // before the event, as the library closes
    }
};

struct Library : Transport {
    const xotest::HostLibrary& lib;
    ClientHandle client = nullptr;
    explicit Library(const xotest::HostLibrary& l) : lib(l) { lib->New(&client); }
    ~Library() override { lib->Delete(client); }
    bool Open(int port, int readSize) override {
        return lib->OpenDevice(client, port, "127.0.0.1", readSize) == 1;
    }
    int Write(const char* data, int length) override {
        messages += kWriteMessages;
        return lib->WriteDevice(client, data, length);
    }
    int Read(char* data, int wanted) override {
        const int n = lib->ReadDevice(client, data, wanted);
        messages += n > 0 ? kReceivingReadMessages : kEmptyReadMessages;
        return n;
    }
    void Close() override {
        messages += kCloseMessages;
        lib->CloseDevice(client);
    }
};

// Seconds to receive `bytes` in reads of `readSize`; negative on failure.
double BulkRun(Transport& t, int readSize, long long bytes) {
    Peer peer('s', bytes);
    if (!t.Open(peer.port(), readSize)) return -1;
    std::vector<char> buffer(readSize);
    long long total = 0;
    const auto start = Clock::now();
    while (total < bytes) {
        const int n = t.Read(buffer.data(), readSize);
        if (n < 0) break;
        total += n;
    }
    const double seconds = Seconds(Clock::now() - start);
    t.Close();
    return total == bytes ? seconds : -1;
}

struct Config {
    int repeats;
    long long bulkBytes[3];
    int roundTrips;
    int closes;
    int cycles;  // named-mutex cycles per measurement of the lock's cost
};

bool BulkRows(const xotest::HostLibrary& lib, const Config& config) {
    const int sizes[3] = {1024, 16 * 1024, 64 * 1024};
    const char* names[3] = {"device bulk receive, 1 KiB reads", "device bulk receive, 16 KiB reads",
                            "device bulk receive, 64 KiB reads"};
    for (int i = 0; i < 3; ++i) {
        const long long bytes = config.bulkBytes[i];
        const double mb = double(bytes) / 1e6;
        // Each repeat pairs a raw run, ours and the lock cycle measured just
        // after, so that a busy machine moves all three together.
        Samples raw, ours, bound;
        for (int r = 0; r < config.repeats + 1; ++r) {  // the first repeat warms up
            RawWinsock rawT;
            const double rawSeconds = BulkRun(rawT, sizes[i], bytes);
            Library ourT(lib);
            const double ourSeconds = BulkRun(ourT, sizes[i], bytes);
            const double cycle = xobench::MutexCycleMicros(config.cycles);
            if (rawSeconds <= 0 || ourSeconds <= 0) {
                std::fprintf(stderr, "%s: a run failed\n", names[i]);
                return false;
            }
            if (r == 0) continue;
            raw.Add(mb / rawSeconds);
            ours.Add(mb / ourSeconds);
            const double messages = double(ourT.messages - kCloseMessages);
            bound.Add(mb / (rawSeconds + messages * cycle * 1e-6));
        }
        xobench::PrintRow(names[i], "MB/s", raw.Median(), ours.Median(), bound.Median(),
                          ours.SpreadPercent());
    }
    return true;
}

// Round trips in blocks, raw and ours alternating on their own connections,
// each block followed by a measurement of the lock's cost.
bool RequestAnswerRow(const xotest::HostLibrary& lib, const Config& config) {
    constexpr int kMessage = 64;
    constexpr int kBlocks = 10;
    const int perBlock = config.roundTrips / kBlocks;
    auto block = [&](Transport& t, Samples& samples, Samples* all) {
        char out[kMessage] = {1};
        char in[kMessage];
        for (int i = 0; i < perBlock; ++i) {
            const auto start = Clock::now();
            if (t.Write(out, kMessage) != kMessage) return false;
            for (int got = 0; got < kMessage;) {
                const int n = t.Read(in + got, kMessage - got);
                if (n < 0) return false;
                got += n;
            }
            const double micros = Micros(Clock::now() - start);
            samples.Add(micros);
            if (all != nullptr) all->Add(micros);
        }
        return true;
    };
    Peer rawPeer('e'), ourPeer('e');
    RawWinsock rawT;
    Library ourT(lib);
    if (!rawT.Open(rawPeer.port(), 4096) || !ourT.Open(ourPeer.port(), 4096)) {
        std::fprintf(stderr, "request and answer: open failed\n");
        return false;
    }
    Samples raw, ours, bound;
    for (int b = 0; b < kBlocks + 1; ++b) {  // the first block warms up
        Samples rawBlock, ourBlock;
        const long long before = ourT.messages;
        const bool warm = b == 0;
        if (!block(rawT, rawBlock, warm ? nullptr : &raw) || !block(ourT, ourBlock, warm ? nullptr : &ours)) {
            std::fprintf(stderr, "request and answer: a run failed\n");
            return false;
        }
        const double cycle = xobench::MutexCycleMicros(config.cycles);
        if (warm) continue;
        const double perOp = double(ourT.messages - before) / perBlock;
        bound.Add(rawBlock.Median() + perOp * cycle);
    }
    rawT.Close();
    ourT.Close();
    xobench::PrintRow("device request and answer, 64 B", "us/op", raw.Median(), ours.Median(),
                      bound.Median(), ours.SpreadPercent());
    return true;
}

// Open (not timed) and close against a device that answers the shutdown, in
// blocks like the round trips.
bool CloseRow(const xotest::HostLibrary& lib, const Config& config) {
    constexpr int kBlocks = 5;
    const int perBlock = config.closes / kBlocks;
    auto block = [&](Transport& t, int port, Samples& samples, Samples* all) {
        for (int i = 0; i < perBlock; ++i) {
            if (!t.Open(port, 4096)) return false;
            const auto start = Clock::now();
            t.Close();
            const double micros = Micros(Clock::now() - start);
            samples.Add(micros);
            if (all != nullptr) all->Add(micros);
        }
        return true;
    };
    Peer peer('c');
    RawWinsock rawT;
    Library ourT(lib);
    Samples raw, ours, bound;
    for (int b = 0; b < kBlocks + 1; ++b) {  // the first block warms up
        Samples rawBlock, ourBlock;
        const bool warm = b == 0;
        if (!block(rawT, peer.port(), rawBlock, warm ? nullptr : &raw) ||
            !block(ourT, peer.port(), ourBlock, warm ? nullptr : &ours)) {
            std::fprintf(stderr, "device close: a run failed\n");
            return false;
        }
        const double cycle = xobench::MutexCycleMicros(config.cycles);
        if (!warm) bound.Add(rawBlock.Median() + kCloseMessages * cycle);
    }
    xobench::PrintRow("device close, device answers the shutdown", "us/op", raw.Median(), ours.Median(),
                      bound.Median(), ours.SpreadPercent());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = xobench::SmokeRun(argc, argv);
    const Config config = smoke ? Config{1, {64 * 1024, 256 * 1024, 512 * 1024}, 50, 5, 100}
                                : Config{7, {2 << 20, 16 << 20, 32 << 20}, 2000, 100, 500};
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    int rc = 0;
    try {
        xotest::HostLibrary lib("bare");
        std::printf("named-mutex cycle: %.1f us (median)\n", xobench::MutexCycleMicros(config.cycles));
        // Every row runs, and a row that failed fails the program.
        const bool bulk = BulkRows(lib, config);
        const bool requests = RequestAnswerRow(lib, config);
        const bool closes = CloseRow(lib, config);
        if (!bulk || !requests || !closes) rc = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "device_channel_bench: %s\n", e.what());
        ::WSACleanup();
        return 1;
    }
    ::WSACleanup();
    return rc;
}
