// udp-send: one datagram from the UDP server socket to an address and port,
// and, with --reply, the answer that comes back from that address.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_command.h"
#include "udp_command_support.h"

namespace xohost {
namespace {

int RunUdpSend(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() < 3) return 2;
    const std::string& address = args[0];
    long port = 0, fromPort = 0, replyMs = -1;
    if (!ParseNumber(args[1], 1, 65535, port)) return 2;
    const std::string& text = args[2];
    for (std::size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        if (args[i] == "--from-port") {
            if (!ParseNumber(args[i + 1], 0, 65535, fromPort)) return 2;
        } else if (args[i] == "--reply") {
            if (!ParseNumber(args[i + 1], 1, 600000, replyMs)) return 2;
        } else {
            return 2;
        }
    }
    UdpPeer peer;
    if (!MakePeer(XODVNT_PEER_BY_ADDRESS, address, peer)) return 2;
    ClientHandle client = session.client();
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    uint16_t bound = uint16_t(fromPort);
    if (session->OpenUdpServer(client, &bound) != 1) {
        std::printf("open UDP server on port %ld: failed\n", fromPort);
        return 1;
    }
    if (replyMs > 0) session->AddIpAddressUdpServer(client, &peer);
    const int32_t sent = session->WriteUdpServer(client, text.data(), int32_t(text.size()),
                                                 address.c_str(), uint16_t(port));
    std::printf("send %u bytes from port %u to %s:%ld: %d\n", unsigned(text.size()),
                unsigned(bound), address.c_str(), port, int(sent));
    int rc = sent == int32_t(text.size()) ? 0 : 1;

    if (replyMs > 0 && rc == 0) {
        std::vector<char> buffer(256);
        int32_t got = 0;
        uint16_t from = 0;
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(replyMs);
        while (got <= 0 && ::GetTickCount64() < deadline) {
            got =
                session->ReadUdpServer(client, buffer.data(), int32_t(buffer.size()), &peer, &from);
        }
        if (got > 0) {
            std::printf("reply from %s:%u %d bytes: %s\n", address.c_str(), unsigned(from),
                        int(got), ShownBytes(buffer.data(), got).c_str());
        } else {
            std::printf("no reply within %ld ms\n", replyMs);
            rc = 1;
        }
        session->DeleteIpAddressUdpServer(client, &peer);
    }
    session->CloseUdpServer(client);
    return rc;
}

}  // namespace

const HostCommand kUdpSendCommand = {"udp-send", "<ip> <port> <text> [--from-port N] [--reply MS]",
                                     "send one datagram from the UDP server socket", RunUdpSend};

}  // namespace xohost
