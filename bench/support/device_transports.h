// The device rows' ways to reach a device: raw Winsock in the shapes of the
// library's calls, alone or with the library's required work (one trace lock
// cycle per message, where the library writes it) done inline, and the
// library through its exports.
#pragma once

#include <winsock2.h>

#include "bench_report.h"
#include "host_library.h"
#include "raw_graceful_close.h"
#include "unique_resource.h"

namespace xobench {

// A TCP listener on 127.0.0.1 at a port the system picks, which it writes
// to `port`; the device side of every device row.
inline xodvnt::UniqueSocket ListenOnLoopback(int backlog, int& port) {
    xodvnt::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::listen(listener.get(), backlog);
    return listener;
}

// One way to reach the device.
struct Transport {
    virtual ~Transport() = default;
    virtual bool Open(int port, int readSize) = 0;
    virtual int Write(const char* data, int length) = 0;
    virtual int Read(char* data, int wanted) = 0;  // 0: nothing within 50 ms
    virtual void Close() = 0;
};

// The same shapes as the library's calls: a readiness wait, then one call.
// With `inlineWork`, each message the library writes for the same call is
// one lock cycle at the same place (the bound); without, raw Winsock alone.
struct RawWinsock : Transport {
    explicit RawWinsock(bool inlineWork) : work(inlineWork) {}
    xodvnt::UniqueSocket socket;
    bool work;
    void Messages(int count) const {
        if (work) xobench::LockCycles(count);
    }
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
        Messages(1);  // entry
        if (!Ready(socket.get(), true, 999999)) return 0;
        Messages(1);  // before the send
        const int n = ::send(socket.get(), data, length, 0);
        Messages(2);  // its dump, the count
        return n;
    }
    int Read(char* data, int wanted) override {
        Messages(1);  // entry
        if (!Ready(socket.get(), false, 50000)) {
            Messages(1);  // the count 0
            return 0;
        }
        Messages(1);  // before the receive
        const int n = ::recv(socket.get(), data, wanted, 0);
        Messages(2);  // its dump, the count
        return n == 0 ? -1 : n;
    }
    // What the library's close does: ask for the notice, end our side, wait.
    void Close() override {
        Messages(2);  // entry, the socket layer's
        void (*const notice)() = [] { xobench::LockCycles(1); };
        xobench::RawGracefulClose(socket, work ? notice : nullptr);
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
    int Write(const char* data, int length) override { return lib->WriteDevice(client, data, length); }
    int Read(char* data, int wanted) override { return lib->ReadDevice(client, data, wanted); }
    void Close() override { lib->CloseDevice(client); }
};

}  // namespace xobench
