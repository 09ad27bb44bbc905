// Device channel against raw Winsock on loopback: round-trip latency of small
// messages and bulk receive throughput, through XODVNT.dll's exports (loaded
// from a host folder, as a host does) and through plain send/recv.
//   device_channel_bench [host-folder-variant ...]   (default: bare)
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host_library.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 2000;
constexpr int kMessage = 64;
constexpr int kBulkBytes = 16 * 1024 * 1024;
constexpr int kChunk = 64 * 1024;

// A loopback peer: echoes (mode 'e') or streams kBulkBytes then closes ('s').
class Peer {
public:
    explicit Peer(char mode) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Peer() {
        ::closesocket(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    void Serve() {
        SOCKET s = ::accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        std::vector<char> buffer(kChunk, 'x');
        if (mode_ == 'e') {
            int n;
            while ((n = ::recv(s, buffer.data(), kChunk, 0)) > 0) ::send(s, buffer.data(), n, 0);
        } else {
            for (int sent = 0; sent < kBulkBytes;) {
                const int n = ::send(s, buffer.data(), std::min(kChunk, kBulkBytes - sent), 0);
                if (n <= 0) break;
                sent += n;
            }
            ::shutdown(s, SD_SEND);
            while (::recv(s, buffer.data(), kChunk, 0) > 0) {
            }
        }
        ::closesocket(s);
    }

    char mode_;
    SOCKET listener_;
    int port_ = 0;
    std::thread thread_;
};

// What one transport does for the benchmark: open, write, read, close.
struct Transport {
    virtual ~Transport() = default;
    virtual bool Open(int port, int bufferSize) = 0;
    virtual int Write(const char* data, int length) = 0;
    virtual int Read(char* data, int wanted) = 0;  // 0: nothing yet; <0: closed or error
    virtual void Close() = 0;
};

struct RawWinsock : Transport {
    SOCKET s = INVALID_SOCKET;
    bool Open(int port, int) override {
        s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(port));
        a.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        return ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    int Write(const char* data, int length) override { return ::send(s, data, length, 0); }
    int Read(char* data, int wanted) override {
        // The same shape as the library's read: a 50 ms readiness wait, one recv.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval limit{0, 50000};
        const int ready = ::select(0, &set, nullptr, nullptr, &limit);
        if (ready <= 0) return ready;
        const int n = ::recv(s, data, wanted, 0);
        return n == 0 ? -1 : n;
    }
    void Close() override {
        ::shutdown(s, SD_SEND);
        ::closesocket(s);
    }
};

struct Library : Transport {
    const xotest::HostLibrary& lib;
    ClientHandle client = nullptr;
    explicit Library(const xotest::HostLibrary& l) : lib(l) { lib->New(&client); }
    ~Library() override { lib->Delete(client); }
    bool Open(int port, int bufferSize) override {
        return lib->OpenDevice(client, port, "127.0.0.1", bufferSize) == 1;
    }
    int Write(const char* data, int length) override { return lib->WriteDevice(client, data, length); }
    int Read(char* data, int wanted) override { return lib->ReadDevice(client, data, wanted); }
    void Close() override { lib->CloseDevice(client); }
};

double Percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

void RoundTrips(const char* name, Transport& t) {
    Peer peer('e');
    if (!t.Open(peer.port(), 4096)) {
        std::printf("%-28s open failed\n", name);
        return;
    }
    char out[kMessage] = {1};
    char in[kMessage];
    std::vector<double> micros;
    micros.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        const auto start = Clock::now();
        if (t.Write(out, kMessage) != kMessage) break;
        for (int got = 0; got < kMessage;) {
            const int n = t.Read(in + got, kMessage - got);
            if (n < 0) break;
            got += n;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const auto start = Clock::now();
    t.Close();
    const double closeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-28s round trip %d B: median %7.1f us  p99 %7.1f us   close %6.2f ms\n", name,
                kMessage, Percentile(micros, 0.5), Percentile(micros, 0.99), closeMs);
}

void Bulk(const char* name, Transport& t) {
    Peer peer('s');
    if (!t.Open(peer.port(), kChunk)) {
        std::printf("%-28s open failed\n", name);
        return;
    }
    std::vector<char> buffer(kChunk);
    long long total = 0;
    const auto start = Clock::now();
    for (;;) {
        const int n = t.Read(buffer.data(), kChunk);
        if (n < 0) break;
        total += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.Close();
    std::printf("%-28s bulk receive: %6.1f MB/s (%lld bytes)\n", name,
                double(total) / seconds / 1e6, total);
}

}  // namespace

int main(int argc, char** argv) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    std::vector<std::string> variants(argv + 1, argv + argc);
    if (variants.empty()) variants.push_back("bare");

    RawWinsock raw;
    RoundTrips("raw winsock", raw);
    Bulk("raw winsock", raw);
    for (const std::string& variant : variants) {
        xotest::HostLibrary lib(variant);
        Library channel(lib);
        const std::string name = "XODVNT (" + variant + ")";
        RoundTrips(name.c_str(), channel);
        Bulk(name.c_str(), channel);
    }
    ::WSACleanup();
    return 0;
}
