#include "snmp_exchange.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "dezazura.h"
#include "socket_wait.h"

namespace dezazura {
namespace {

// The request-ids an exchange has sent, the latest last, and whether an
// attempt before the latest was answered (the device hears us, slowly).
struct Attempts {
    std::vector<int32_t> sentIds;
    bool heardEarlier = false;
    bool sawMalformed = false;
};

enum class Heard { kLatest, kTimeUp, kSocketFailed };

// Receives until `deadline`: kLatest with `answer` once the latest attempt's
// answer comes. An earlier attempt's answer is only noted in `attempts`: it
// tells what the device held before it was asked again, not what it holds.
Heard AwaitAnswer(AgentChannel& channel, const sockaddr_in& agent, int32_t version, ULONGLONG deadline,
                  Attempts& attempts, snmpcodec::Message& answer) {
    const uint8_t* const buffer = static_cast<uint8_t*>(channel.buffer.get());
    for (;;) {
        std::size_t got = 0;
        const Received received = ReceiveFromAgent(channel, agent, deadline, got);
        if (received == Received::kTimeUp) return Heard::kTimeUp;
        if (received == Received::kFailed) return Heard::kSocketFailed;
        snmpcodec::Message message;
        if (snmpcodec::DecodeMessage(buffer, got, message) != snmpcodec::Status::kOk) {
            attempts.sawMalformed = true;
            continue;
        }
        if (message.version != version || message.pdu.type != snmpcodec::kTagResponse) continue;
        const auto id = std::find(attempts.sentIds.begin(), attempts.sentIds.end(), message.pdu.requestId);
        if (id == attempts.sentIds.end()) continue;  // an answer to another request
        if (id + 1 == attempts.sentIds.end()) {
            answer = std::move(message);
            return Heard::kLatest;
        }
        attempts.heardEarlier = true;
    }
}

}  // namespace

bool ChannelReady(AgentChannel& channel) {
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
int32_t ChannelFailed(AgentChannel& channel) {
    channel.socket.reset();
    return DZ_LOAD_SOCKET;
}

sockaddr_in AgentAddress(uint32_t address, uint16_t port) {
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_addr.s_addr = htonl(address);
    agent.sin_port = htons(port);
    return agent;
}

bool SendDatagram(AgentChannel& channel, const sockaddr_in& agent, const std::vector<uint8_t>& datagram) {
    const int bytes = ::sendto(channel.socket.get(), reinterpret_cast<const char*>(datagram.data()),
                               int(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&agent), sizeof(agent));
    return bytes == int(datagram.size());
}

Received ReceiveFromAgent(AgentChannel& channel, const sockaddr_in& agent, ULONGLONG deadline, std::size_t& length) {
    const SOCKET socket = channel.socket.get();
    char* const buffer = static_cast<char*>(channel.buffer.get());
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return Received::kTimeUp;
        // At most kMaxWaitMs, so the rest fits a long.
        const int ready = xodvnt::WaitForSocket(socket, xodvnt::Readiness::kReadable, long(deadline - now));
        if (ready < 0) return Received::kFailed;
        if (ready == 0) return Received::kTimeUp;
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int got = ::recvfrom(socket, buffer, int(kLargestDatagram), 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromLength);
        if (got < 0) {
            // An ICMP "port unreachable" for an earlier datagram shows up
            // here as WSAECONNRESET; an oversized datagram as WSAEMSGSIZE.
            // Neither is an answer: keep waiting.
            const int error = ::WSAGetLastError();
            if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
            return Received::kFailed;
        }
        if (from.sin_addr.s_addr != agent.sin_addr.s_addr || from.sin_port != agent.sin_port) continue;
        length = std::size_t(got);
        return Received::kDatagram;
    }
}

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
    if (!ChannelReady(channel)) return DZ_LOAD_SOCKET;
    const sockaddr_in agent = AgentAddress(address, port);

    snmpcodec::Message retry;  // a get's later attempt: the request with an id of its own
    int32_t requestId = request.pdu.requestId;
    Attempts sent;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        if (!sent.heardEarlier) {
            if (attempt > 0 && rule == AnswerRule::kLatestAttempt) {
                if (attempt == 1) retry = request;
                requestId = newRequestId();
                retry.pdu.requestId = requestId;
                datagram.clear();  // the encoder appends
                if (snmpcodec::EncodeMessage(retry, datagram) != snmpcodec::Status::kOk) {
                    return DZ_LOAD_NOT_PREPARED;
                }
            }
            if (sent.sentIds.empty() || sent.sentIds.back() != requestId) sent.sentIds.push_back(requestId);
            if (!SendDatagram(channel, agent, datagram)) return ChannelFailed(channel);
        }
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(WaitAfterAttempt(attempt, firstWaitMs));
        const Heard heard = AwaitAnswer(channel, agent, request.version, deadline, sent, answer);
        if (heard == Heard::kLatest) return 0;
        if (heard == Heard::kSocketFailed) return ChannelFailed(channel);
    }
    return sent.sawMalformed ? DZ_LOAD_MALFORMED : DZ_LOAD_TIMEOUT;
}

}  // namespace dezazura
