// The device channel through XODVNT.dll's exports (loaded from the host
// folder "bare", as a host loads it, so the trace channel is closed and each
// message costs its lock cycle alone) against raw Winsock with the same sizes
// on the same kind of loopback peer: bulk receive, 64-byte request and
// answer, and the close of a device that answers the shutdown. Every row runs
// raw, the bound and ours in interleaved blocks (interleaved_blocks.h); the
// bound is the raw loop with the lock cycle of every message the library
// must write done inline, where the library writes it.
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
#include "device_transports.h"
#include "host_library.h"
#include "raw_graceful_close.h"
#include "interleaved_blocks.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

using xobench::Library;
using xobench::RawWinsock;
using xobench::Transport;

// How long a peer may take before a run gives up on it with a message: a
// loaded machine is slow, not broken.
constexpr auto kPeerPatience = std::chrono::seconds(60);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A loopback device. 'e' echoes; 's' streams `bulk` bytes and then only
// reads; 'c' reads until our end of stream and then closes, as a device that
// answers the shutdown. Serves one connection after another.
class Peer {
public:
    Peer(char mode, long long bulk = 0)
        : mode_(mode), bulk_(bulk) {
        listener_ = xobench::ListenOnLoopback(8, port_);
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
        // A slow machine gets a generous wait, never an endless one.
        if (n == 0 && Clock::now() - start > kPeerPatience) {
            std::fprintf(stderr, "bulk receive: the device sent %lld of %lld bytes in %d s\n", total, bytes,
                         int(std::chrono::duration_cast<std::chrono::seconds>(kPeerPatience).count()));
            break;
        }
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

double MicrosOf(double seconds) { return seconds * 1e6; }

bool BulkRows(const xotest::HostLibrary& lib, const Config& config) {
    const int sizes[3] = {1024, 16 * 1024, 64 * 1024};
    const char* names[3] = {"device bulk receive, 1 KiB reads", "device bulk receive, 16 KiB reads",
                            "device bulk receive, 64 KiB reads"};
    for (int i = 0; i < 3; ++i) {
        const long long bytes = config.bulkBytes[i];
        // One transfer per block and side.
        auto raw = [&](bool work) {
            RawWinsock t(work);
            const double seconds = BulkRun(t, sizes[i], bytes);
            return seconds > 0 ? MicrosOf(seconds) : -1;
        };
        const xobench::RowBlocks row = xobench::RunInterleaved(
            config.repeats, [&] { return raw(false); }, [&] { return raw(true); },
            [&] {
                Library ours(lib);
                const double seconds = BulkRun(ours, sizes[i], bytes);
                return seconds > 0 ? MicrosOf(seconds) : -1;
            });
        if (!row.ok) {
            std::fprintf(stderr, "%s: a run failed\n", names[i]);
            return false;
        }
        const double mb = double(bytes) / 1e6;
        xobench::PrintBlockRow(names[i], "MB/s", row, [mb](double micros) { return mb / (micros * 1e-6); });
    }
    return true;
}

double Identity(double micros) { return micros; }

// Round trips in blocks, raw and ours on connections of their own.
bool RequestAnswerRow(const xotest::HostLibrary& lib, const Config& config) {
    constexpr int kMessage = 64;
    constexpr int kBlocks = 10;
    const int perBlock = config.roundTrips / kBlocks;
    // Median microseconds of one round trip over a block; -1 on failure.
    auto block = [&](Transport& t) {
        char out[kMessage] = {1};
        char in[kMessage];
        Samples samples;
        for (int i = 0; i < perBlock; ++i) {
            const auto start = Clock::now();
            if (t.Write(out, kMessage) != kMessage) return -1.0;
            for (int got = 0; got < kMessage;) {
                const int n = t.Read(in + got, kMessage - got);
                if (n < 0) return -1.0;
                got += n;
                if (n == 0 && Clock::now() - start > kPeerPatience) {
                    std::fprintf(stderr, "request and answer: no answer from the echo device in %d s\n",
                                 int(std::chrono::duration_cast<std::chrono::seconds>(kPeerPatience).count()));
                    return -1.0;
                }
            }
            samples.Add(Micros(Clock::now() - start));
        }
        return samples.Median();
    };
    Peer rawPeer('e'), boundPeer('e'), ourPeer('e');
    RawWinsock rawT(false), boundT(true);
    Library ourT(lib);
    if (!rawT.Open(rawPeer.port(), 4096) || !boundT.Open(boundPeer.port(), 4096) ||
        !ourT.Open(ourPeer.port(), 4096)) {
        std::fprintf(stderr, "request and answer: open failed\n");
        return false;
    }
    const xobench::RowBlocks row = xobench::RunInterleaved(
        kBlocks, [&] { return block(rawT); }, [&] { return block(boundT); }, [&] { return block(ourT); });
    boundT.Close();
    rawT.Close();
    ourT.Close();
    if (!row.ok) {
        std::fprintf(stderr, "request and answer: a run failed\n");
        return false;
    }
    xobench::PrintBlockRow("device request and answer, 64 B", "us/op", row, Identity);
    return true;
}

// Open (not timed) and close against a device that answers the shutdown.
bool CloseRow(const xotest::HostLibrary& lib, const Config& config) {
    constexpr int kBlocks = 5;
    const int perBlock = config.closes / kBlocks;
    Peer peer('c');
    auto block = [&](Transport& t) {
        Samples samples;
        for (int i = 0; i < perBlock; ++i) {
            if (!t.Open(peer.port(), 4096)) return -1.0;
            const auto start = Clock::now();
            t.Close();
            samples.Add(Micros(Clock::now() - start));
        }
        return samples.Median();
    };
    RawWinsock rawT(false), boundT(true);
    Library ourT(lib);
    const xobench::RowBlocks row = xobench::RunInterleaved(
        kBlocks, [&] { return block(rawT); }, [&] { return block(boundT); }, [&] { return block(ourT); });
    if (!row.ok) {
        std::fprintf(stderr, "device close: a run failed\n");
        return false;
    }
    xobench::PrintBlockRow("device close, device answers the shutdown", "us/op", row, Identity);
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
