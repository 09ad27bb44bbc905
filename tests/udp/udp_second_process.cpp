// A second process for the UDP server tests:
//   udp_second_process hold <held event> <release event>
//     takes the UDP server lock's mutex, signals, holds it until released;
//   udp_second_process die-holding <held event>
//     takes the mutex, signals, and exits while owning it;
//   udp_second_process serve <XODVNT.dll path> <port> <ready event> <stop event>
//     loads the library, opens its own server on the port with one peer,
//     127.0.0.31, signals, and reads until a datagram comes or it is
//     stopped; the exit code is the datagram's size (100 + n on a failure);
//   udp_second_process outlive <XODVNT.dll path> <port> <device port> <ready event>
//     opens the server on the port through a client object that it deletes
//     at once, so that the library's start of Windows Sockets is the server's
//     alone; a second object opens a device channel to 127.0.0.1 and waits
//     for one datagram of 127.0.0.31, then closes the server and has the
//     device echo four bytes. 0 when every step held, else the failed step.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unique_resource.h"
#include "xodvnt_dynamic.h"

namespace {

constexpr char kLockName[] = "__=XoDvNetXoUDPServerLock_Mutex_NAME=_";
// How long the test process may take for its step (the same as its own
// limit for ours): generous for a loaded machine, reached only on failure.
constexpr DWORD kStepLimitMs = 40000;

using xodvnt::UniqueHandle;

UniqueHandle OpenNamedEvent(const char* name) {
    return UniqueHandle(::OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name));
}

// XODVNT.dll by its full path, its neighbours found beside it.
HMODULE LoadLibraryBeside(const char* dllPath) {
    return ::LoadLibraryExA(dllPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// 0 with every export in `api`; 102 when the library did not load, 103 when
// an export is missing.
int Resolve(const xodvnt::UniqueModule& module, XoDvNetApi& api) {
    if (!module) return 102;
    return XoDvNetResolve(module.get(), &api) == nullptr ? 0 : 103;
}

// The one peer both library modes register: 127.0.0.31 by address.
UdpPeer PeerOfTheTests() {
    UdpPeer peer;
    std::memset(&peer, 0, sizeof(peer));
    peer.type = 1;
    std::strcpy(peer.ip, "127.0.0.31");
    return peer;
}

int Hold(const char* heldName, const char* releaseName) {
    const UniqueHandle held = OpenNamedEvent(heldName);
    const UniqueHandle release = OpenNamedEvent(releaseName);
    if (!held || !release) return 101;
    const UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, kLockName));
    if (!mutex || ::WaitForSingleObject(mutex.get(), kStepLimitMs) != WAIT_OBJECT_0) return 102;
    ::SetEvent(held.get());
    ::WaitForSingleObject(release.get(), 30000);
    ::ReleaseMutex(mutex.get());
    return 0;
}

int DieHolding(const char* heldName) {
    const UniqueHandle held = OpenNamedEvent(heldName);
    if (!held) return 101;
    const UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, kLockName));
    if (!mutex || ::WaitForSingleObject(mutex.get(), kStepLimitMs) != WAIT_OBJECT_0) return 102;
    ::SetEvent(held.get());
    ::ExitProcess(0);  // still the owner: no owner above runs, the mutex is abandoned
}

int Serve(const char* dllPath, uint16_t port, const char* readyName, const char* stopName) {
    const UniqueHandle ready = OpenNamedEvent(readyName);
    const UniqueHandle stop = OpenNamedEvent(stopName);
    if (!ready || !stop) return 101;
    const xodvnt::UniqueModule module(LoadLibraryBeside(dllPath));
    XoDvNetApi api{};
    if (const int failed = Resolve(module, api)) return failed;
    ClientHandle client = nullptr;
    if (api.New(&client) != 1) return 104;
    if (api.OpenUdpServer(client, &port) != 1) return 105;
    UdpPeer peer = PeerOfTheTests();
    api.AddIpAddressUdpServer(client, &peer);
    ::SetEvent(ready.get());

    int result = 106;
    char buffer[256];
    uint16_t from = 0;
    for (int i = 0; i < 400 && ::WaitForSingleObject(stop.get(), 0) == WAIT_TIMEOUT; ++i) {
        const int32_t got = api.ReadUdpServer(client, buffer, sizeof(buffer), &peer, &from);
        if (got > 0) {
            result = got;
            break;
        }
    }
    api.DeleteIpAddressUdpServer(client, &peer);
    api.CloseUdpServer(client);
    api.Delete(client);
    return result;
}

// Codes 110 and up name the step of Outlive that failed.
int Outlive(const char* dllPath, uint16_t port, int32_t devicePort, const char* readyName) {
    const UniqueHandle ready = OpenNamedEvent(readyName);
    if (!ready) return 101;
    const xodvnt::UniqueModule module(LoadLibraryBeside(dllPath));
    XoDvNetApi api{};
    if (const int failed = Resolve(module, api)) return failed;
    ClientHandle opener = nullptr;
    if (api.New(&opener) != 1) return 104;
    if (api.OpenUdpServer(opener, &port) != 1) return 110;
    api.Delete(opener);  // the last client object: its cleanup is the process's last but the server's

    ClientHandle client = nullptr;
    if (api.New(&client) != 1) return 104;
    if (api.OpenDevice(client, devicePort, "127.0.0.1", 64) != 1) return 111;
    UdpPeer peer = PeerOfTheTests();
    api.AddIpAddressUdpServer(client, &peer);
    ::SetEvent(ready.get());

    char buffer[256];
    uint16_t from = 0;
    int32_t got = 0;
    for (int i = 0; i < 400 && got == 0; ++i) {
        got = api.ReadUdpServer(client, buffer, sizeof(buffer), &peer, &from);
    }
    if (got != 4 || std::memcmp(buffer, "note", 4) != 0) return 112;

    // Closing the server must leave the device channel alone.
    api.DeleteIpAddressUdpServer(client, &peer);
    api.CloseUdpServer(client);
    if (api.WriteDevice(client, "ping", 4) != 4) return 113;
    int32_t echoed = 0;
    for (int i = 0; i < 400 && echoed < 4; ++i) {
        const int32_t n = api.ReadDevice(client, buffer + echoed, 4 - echoed);
        if (n < 0) return 114;
        echoed += n;
    }
    if (std::memcmp(buffer, "ping", 4) != 0) return 114;

    // A closed server opens afresh on a port of its own.
    uint16_t again = 0;
    if (api.OpenUdpServer(client, &again) != 1 || again == 0) return 115;
    api.CloseUdpServer(client);
    api.CloseDevice(client);
    api.Delete(client);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 4) return Hold(argv[2], argv[3]);
    if (mode == "die-holding" && argc == 3) return DieHolding(argv[2]);
    if (mode == "serve" && argc == 6) {
        return Serve(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), argv[4], argv[5]);
    }
    if (mode == "outlive" && argc == 6) {
        return Outlive(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), std::atoi(argv[4]),
                       argv[5]);
    }
    std::fprintf(stderr, "usage: udp_second_process hold|die-holding|serve|outlive ...\n");
    return 2;
}
