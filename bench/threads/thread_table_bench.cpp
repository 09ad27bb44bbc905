// Request and answer (64 bytes each way) from 1 to 64 threads at once, each
// thread with its own client object and its own connection to a loopback
// echo device: the total round trips per second through XODVNT.dll's
// exports (host folder "bare": the trace channel closed, each message its
// lock cycle alone), against raw Winsock in the same shapes, and against
// the bound: that raw loop with each message's lock cycle done inline. The
// trace lock is one named mutex for every thread (and every process), so
// the bound shows what serialising the messages costs, and ours follows it.
// Raw, the bound and ours run in interleaved blocks (interleaved_blocks.h).
//   thread_table_bench [--smoke]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "device_transports.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessage = 64;
// How long a device may take to answer before a run gives up on it.
constexpr auto kPeerPatience = std::chrono::seconds(60);

// An echo device that serves every connection on a thread of its own.
class EchoDevice {
public:
    EchoDevice() {
        listener_ = xobench::ListenOnLoopback(128, port_);
        acceptor_ = std::thread([this, listener = listener_.get()] { Accept(listener); });
    }
    ~EchoDevice() {
        listener_.reset();  // ends the accept
        acceptor_.join();
        for (std::thread& t : connections_) t.join();  // each ends with its client's close
    }
    int port() const { return port_; }

private:
    void Accept(SOCKET listener) {
        for (;;) {
            const SOCKET s = ::accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            connections_.emplace_back([s] {
                const xodvnt::UniqueSocket connection(s);
                char buffer[4096];
                int n;
                while ((n = ::recv(s, buffer, sizeof(buffer), 0)) > 0) ::send(s, buffer, n, 0);
            });
        }
    }

    xodvnt::UniqueSocket listener_;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor alone until it ends
};

// One round trip; false when the device did not answer in time or failed.
bool RoundTrip(xobench::Transport& t) {
    char out[kMessage] = {1};
    char in[kMessage];
    if (t.Write(out, kMessage) != kMessage) return false;
    const auto start = Clock::now();
    for (int got = 0; got < kMessage;) {
        const int n = t.Read(in + got, kMessage - got);
        if (n < 0) return false;
        got += n;
        if (n == 0 && Clock::now() - start > kPeerPatience) return false;
    }
    return true;
}

// Microseconds per round trip with every transport on a thread of its own,
// each making `perThread` round trips at once; -1 when any failed.
double Block(std::vector<std::unique_ptr<xobench::Transport>>& transports, int perThread) {
    const xodvnt::UniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> failed{false};
    std::vector<Clock::time_point> ends(transports.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < transports.size(); ++i) {
        threads.emplace_back([&, i] {
            ::WaitForSingleObject(go.get(), INFINITE);
            for (int k = 0; k < perThread && !failed; ++k) {
                if (!RoundTrip(*transports[i])) failed = true;
            }
            ends[i] = Clock::now();
        });
    }
    ::Sleep(20);  // the threads reach their wait: their start-up is not timed
    const auto start = Clock::now();
    ::SetEvent(go.get());
    for (std::thread& t : threads) t.join();
    if (failed) return -1;
    const auto end = *std::max_element(ends.begin(), ends.end());
    const double micros = std::chrono::duration<double, std::micro>(end - start).count();
    return micros / double(perThread * int(transports.size()));
}

struct Config {
    std::vector<int> threadCounts;
    int blocks;
    int roundTripsPerBlock;  // over all threads; each thread makes at least 5
};

bool ThreadRow(const xotest::HostLibrary& lib, const Config& config, int threads) {
    EchoDevice device;
    std::vector<std::unique_ptr<xobench::Transport>> raw, bound, ours;
    for (int i = 0; i < threads; ++i) {
        raw.push_back(std::make_unique<xobench::RawWinsock>(false));
        bound.push_back(std::make_unique<xobench::RawWinsock>(true));
        ours.push_back(std::make_unique<xobench::Library>(lib));
    }
    for (auto* side : {&raw, &bound, &ours}) {
        for (auto& t : *side) {
            if (!t->Open(device.port(), 4096)) {
                std::fprintf(stderr, "%d threads: open failed\n", threads);
                return false;
            }
        }
    }
    const int perThread = std::max(5, config.roundTripsPerBlock / threads);
    const xobench::RowBlocks row = xobench::RunInterleaved(
        config.blocks, [&] { return Block(raw, perThread); }, [&] { return Block(bound, perThread); },
        [&] { return Block(ours, perThread); });
    for (auto* side : {&raw, &bound, &ours}) {
        for (auto& t : *side) t->Close();
    }
    if (!row.ok) {
        std::fprintf(stderr, "%d threads: a block failed (a device that did not answer within %d s, "
                     "or a failed call)\n", threads,
                     int(std::chrono::duration_cast<std::chrono::seconds>(kPeerPatience).count()));
        return false;
    }
    xobench::PrintBlockRow("device request and answer, 64 B, " + std::to_string(threads) +
                               (threads == 1 ? " thread" : " threads"),
                           "ops/s", row, [](double micros) { return 1e6 / micros; });
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = xobench::SmokeRun(argc, argv);
    const Config config = smoke ? Config{{1, 4}, 1, 20} : Config{{1, 2, 4, 8, 16, 32, 64}, 5, 640};
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    int rc = 0;
    try {
        xotest::HostLibrary lib("bare");
        for (int threads : config.threadCounts) {
            if (!ThreadRow(lib, config, threads)) rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread_table_bench: %s\n", e.what());
        rc = 1;
    }
    ::WSACleanup();
    return rc;
}
