#include "snmp_exchange.h"

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "dezazura.h"
#include "socket_wait.h"
#include "unique_resource.h"

namespace dezazura {

int32_t Exchange(uint32_t address, uint16_t port, const snmpcodec::Message& request,
                 int32_t attempts, int32_t waitMs, snmpcodec::Message& answer) {
    std::vector<uint8_t> datagram;
    if (snmpcodec::EncodeMessage(request, datagram) != snmpcodec::Status::kOk) {
        return DZ_LOAD_NOT_PREPARED;
    }
    const xodvnt::UniqueSocket socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!socket) return DZ_LOAD_SOCKET;

    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_addr.s_addr = htonl(address);
    agent.sin_port = htons(port);

    std::vector<uint8_t> buffer(65536);
    bool sawMalformed = false;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        const int sent = ::sendto(socket.get(), reinterpret_cast<const char*>(datagram.data()),
                                  int(datagram.size()), 0, reinterpret_cast<sockaddr*>(&agent),
                                  sizeof(agent));
        if (sent != int(datagram.size())) return DZ_LOAD_SOCKET;

        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(waitMs);
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) break;
            // At most the 60 s a context may wait, so the rest fits a long.
            const int ready = xodvnt::WaitForSocket(socket.get(), xodvnt::Readiness::kReadable,
                                                    long(deadline - now));
            if (ready < 0) return DZ_LOAD_SOCKET;
            if (ready == 0) break;

            sockaddr_in from{};
            int fromLength = sizeof(from);
            const int got = ::recvfrom(socket.get(), reinterpret_cast<char*>(buffer.data()),
                                       int(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from),
                                       &fromLength);
            if (got < 0) {
                // An ICMP "port unreachable" for an earlier datagram shows up
                // here as WSAECONNRESET; an oversized datagram as WSAEMSGSIZE.
                // Neither is an answer: keep waiting.
                const int error = ::WSAGetLastError();
                if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
                return DZ_LOAD_SOCKET;
            }
            if (from.sin_addr.s_addr != agent.sin_addr.s_addr || from.sin_port != agent.sin_port) {
                continue;
            }
            snmpcodec::Message message;
            if (snmpcodec::DecodeMessage(buffer.data(), std::size_t(got), message) !=
                snmpcodec::Status::kOk) {
                sawMalformed = true;
                continue;
            }
            if (message.version != request.version || message.pdu.type != snmpcodec::kTagResponse ||
                message.pdu.requestId != request.pdu.requestId) {
                continue;
            }
            answer = std::move(message);
            return 0;
        }
    }
    return sawMalformed ? DZ_LOAD_MALFORMED : DZ_LOAD_TIMEOUT;
}

}  // namespace dezazura
