// listen: the UDP notification server as a host runs it: open it on a port,
// register devices by address and by node name, and print each datagram as
// it comes, until a count or a time limit; Ctrl-C ends it cleanly (the
// peers are deleted first, so that the close goes through).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "host_command.h"
#include "udp/status_message.h"
#include "udp_command_support.h"

namespace xohost {
namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = true;
    return TRUE;
}

void PrintDatagram(const UdpPeer& peer, uint16_t port, const char* data, int32_t size) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::printf("%02u:%02u:%02u.%03u from %s:%u %d bytes", now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds, peer.ip, unsigned(port), int(size));
    char name[xodvnt::kNodeNameMax + 1];
    if (size > 0 && data[0] == 1 &&
        xodvnt::ReadStatusNodeName(reinterpret_cast<const uint8_t*>(data), size_t(size), ::GetACP(),
                                   name)) {
        std::printf(" node %s", name);
    }
    std::printf(": %s\n", ShownBytes(data, size).c_str());
    std::fflush(stdout);
}

int RunListen(HostSession& session, const std::vector<std::string>& args) {
    long port = XODVNT_DEFAULT_UDP_PORT, count = 0, seconds = 0;
    std::vector<UdpPeer> peers;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        UdpPeer peer;
        if (option == "--port") {
            if (!ParseNumber(value, 0, 65535, port)) return 2;
        } else if (option == "--count") {
            if (!ParseNumber(value, 1, 1000000, count)) return 2;
        } else if (option == "--seconds") {
            if (!ParseNumber(value, 1, 86400, seconds)) return 2;
        } else if (option == "--ip" || option == "--node") {
            if (!MakePeer(option == "--ip" ? XODVNT_PEER_BY_ADDRESS : XODVNT_PEER_BY_NODE, value,
                          peer)) {
                return 2;
            }
            peers.push_back(peer);
        } else {
            return 2;
        }
    }
    if (peers.empty() || peers.size() > 128) return 2;
    ClientHandle client = session.client();
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    uint16_t bound = uint16_t(port);
    if (session->OpenUdpServer(client, &bound) != 1) {
        std::printf("open UDP server on port %ld: failed\n", port);
        return 1;
    }
    std::printf("listening on port %u\n", unsigned(bound));
    for (const UdpPeer& peer : peers) {
        session->AddIpAddressUdpServer(client, &peer);
        std::printf("peer %s\n", peer.type == XODVNT_PEER_BY_ADDRESS ? peer.ip : peer.node);
    }
    std::fflush(stdout);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    // Each read takes in at most one datagram, for whichever peer sent it;
    // asking the peers in turn hands every one out.
    const ULONGLONG deadline = seconds > 0 ? ::GetTickCount64() + ULONGLONG(seconds) * 1000 : 0;
    long received = 0;
    std::vector<char> buffer(256);
    while (!g_interrupted && (count == 0 || received < count) &&
           (deadline == 0 || ::GetTickCount64() < deadline)) {
        for (UdpPeer& peer : peers) {
            if (g_interrupted) break;  // each read may wait 50 ms: do not finish the round
            uint16_t from = 0;
            const int32_t got =
                session->ReadUdpServer(client, buffer.data(), int32_t(buffer.size()), &peer, &from);
            if (got > 0) {
                PrintDatagram(peer, from, buffer.data(), got);
                ++received;
                if (count > 0 && received >= count) break;
            }
        }
    }
    for (const UdpPeer& peer : peers) session->DeleteIpAddressUdpServer(client, &peer);
    session->CloseUdpServer(client);
    std::printf("%ld datagrams%s; closed\n", received, g_interrupted ? ", interrupted" : "");
    return count > 0 && received < count && !g_interrupted ? 1 : 0;
}

}  // namespace

const HostCommand kListenCommand = {
    "listen", "[--port N] (--ip IP | --node NAME)... [--count N] [--seconds S]",
    "open the UDP server, print each device's datagrams, close", RunListen};

}  // namespace xohost
