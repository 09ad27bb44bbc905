#include "snmp_exchange.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "dezazura.h"
#include "socket_wait.h"

namespace dezazura {
namespace {

// Makes the channel's socket and buffer when it has none.
bool Ready(AgentChannel& channel) {
    if (!channel.socket) {
        channel.socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        if (!channel.socket) return false;
    }
    if (!channel.buffer) {
        channel.buffer.reset(std::malloc(kLargestDatagram));
        if (!channel.buffer) return false;
    }
    return true;
}

// A socket that failed is not used again: the next request makes another.
int32_t SocketFailed(AgentChannel& channel) {
    channel.socket.reset();
    return DZ_LOAD_SOCKET;
}

}  // namespace

int32_t WaitAfterAttempt(int32_t attempt, int32_t firstWaitMs) {
    int64_t wait = firstWaitMs;
    for (int32_t i = 0; i < attempt && wait < kMaxWaitMs; ++i) wait *= 2;
    return int32_t(std::min<int64_t>(wait, kMaxWaitMs));
}

int32_t Exchange(AgentChannel& channel, uint32_t address, uint16_t port, const snmpcodec::Message& request,
                 AnswerRule rule, int32_t attempts, int32_t firstWaitMs, int32_t (*newRequestId)(),
                 snmpcodec::Message& answer) {
    std::vector<uint8_t> datagram;
    if (snmpcodec::EncodeMessage(request, datagram) != snmpcodec::Status::kOk) {
        return DZ_LOAD_NOT_PREPARED;
    }
    if (!Ready(channel)) return DZ_LOAD_SOCKET;
    const SOCKET socket = channel.socket.get();

    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_addr.s_addr = htonl(address);
    agent.sin_port = htons(port);

    snmpcodec::Message retry;      // a get's later attempt: the request with an id of its own
    int32_t requestId = request.pdu.requestId;
    std::vector<int32_t> sentIds;  // this exchange's request-ids, the latest last
    bool haveEarlier = false;      // an answer to an attempt before the latest
    std::size_t earlierIndex = 0;
    snmpcodec::Message earlier;
    bool sawMalformed = false;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        if (!haveEarlier) {
            if (attempt > 0 && rule == AnswerRule::kLatestAttempt) {
                if (attempt == 1) retry = request;
                requestId = newRequestId();
                retry.pdu.requestId = requestId;
                datagram.clear();  // the encoder appends
                if (snmpcodec::EncodeMessage(retry, datagram) != snmpcodec::Status::kOk) {
                    return DZ_LOAD_NOT_PREPARED;
                }
            }
            if (sentIds.empty() || sentIds.back() != requestId) sentIds.push_back(requestId);
            const int sent = ::sendto(socket, reinterpret_cast<const char*>(datagram.data()),
                                      int(datagram.size()), 0, reinterpret_cast<sockaddr*>(&agent),
                                      sizeof(agent));
            if (sent != int(datagram.size())) return SocketFailed(channel);
        }

        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(WaitAfterAttempt(attempt, firstWaitMs));
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) break;
            // At most kMaxWaitMs, so the rest fits a long.
            const int ready = xodvnt::WaitForSocket(socket, xodvnt::Readiness::kReadable, long(deadline - now));
            if (ready < 0) return SocketFailed(channel);
            if (ready == 0) break;

            sockaddr_in from{};
            int fromLength = sizeof(from);
            uint8_t* const buffer = static_cast<uint8_t*>(channel.buffer.get());
            const int got = ::recvfrom(socket, reinterpret_cast<char*>(buffer), int(kLargestDatagram), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0) {
                // An ICMP "port unreachable" for an earlier datagram shows up
                // here as WSAECONNRESET; an oversized datagram as WSAEMSGSIZE.
                // Neither is an answer: keep waiting.
                const int error = ::WSAGetLastError();
                if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
                return SocketFailed(channel);
            }
            if (from.sin_addr.s_addr != agent.sin_addr.s_addr || from.sin_port != agent.sin_port) {
                continue;
            }
            snmpcodec::Message message;
            if (snmpcodec::DecodeMessage(buffer, std::size_t(got), message) !=
                snmpcodec::Status::kOk) {
                sawMalformed = true;
                continue;
            }
            if (message.version != request.version || message.pdu.type != snmpcodec::kTagResponse) {
                continue;
            }
            const auto id = std::find(sentIds.begin(), sentIds.end(), message.pdu.requestId);
            if (id == sentIds.end()) continue;  // an answer to another request
            const std::size_t index = std::size_t(id - sentIds.begin());
            if (index + 1 == sentIds.size()) {
                answer = std::move(message);
                return 0;
            }
            if (!haveEarlier || index > earlierIndex) {
                earlier = std::move(message);
                earlierIndex = index;
                haveEarlier = true;
            }
        }
    }
    if (haveEarlier) {
        answer = std::move(earlier);
        return 0;
    }
    return sawMalformed ? DZ_LOAD_MALFORMED : DZ_LOAD_TIMEOUT;
}

}  // namespace dezazura
