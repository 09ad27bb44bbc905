// One request and its answer over UDP, on a socket the context keeps.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "snmp_codec.h"
#include "unique_resource.h"

namespace dezazura {

// What a context keeps between requests: made at its first Load, closed at
// Quit, or after a socket failure so that the next Load starts afresh.
// The buffer is left unfilled: a host with many client objects keeps one
// per context, and only the pages an answer touches take memory.
struct AgentChannel {
    xodvnt::UniqueSocket socket;
    xodvnt::UniqueHeapBlock buffer;  // kLargestDatagram bytes
};

// Room for any UDP datagram.
constexpr std::size_t kLargestDatagram = 65536;

// Which answer a retried request takes.
enum class AnswerRule {
    // A set: every attempt carries the same request-id and the first answer
    // is the outcome. A later attempt reaches a device that already acted on
    // the first, so its answer (a refusal, say) must not replace the first's.
    kFirstAnswer,
    // A get: each attempt carries a request-id of its own, and only the
    // answer to the latest attempt counts, since a read may change the
    // device (a fresh challenge on each): an earlier attempt's answer tells
    // what the device held before it was asked again, so it is never taken,
    // and without the latest's answer the exchange times out. Once an
    // earlier answer has come the device hears us, slowly: no further
    // attempt is sent, which would only supersede the latest again.
    kLatestAttempt,
};

// The channel's socket and buffer, made when it has none; false when they
// cannot be. ChannelFailed closes a socket that failed (the next request
// makes another) and gives DZ_LOAD_SOCKET.
bool ChannelReady(AgentChannel& channel);
int32_t ChannelFailed(AgentChannel& channel);
sockaddr_in AgentAddress(uint32_t address, uint16_t port);  // host order in
bool SendDatagram(AgentChannel& channel, const sockaddr_in& agent, const std::vector<uint8_t>& datagram);

enum class Received { kDatagram, kTimeUp, kFailed };
// Waits until `deadline` (GetTickCount64) for a datagram from `agent`;
// datagrams from anywhere else are dropped. kDatagram with its `length`
// bytes in the channel's buffer.
Received ReceiveFromAgent(AgentChannel& channel, const sockaddr_in& agent, ULONGLONG deadline, std::size_t& length);

// The longest wait after one attempt.
constexpr int32_t kMaxWaitMs = 60000;

// The wait after attempt `attempt` (0 for the first): `firstWaitMs`, doubled
// for each attempt after it, at most kMaxWaitMs. A device that answers late
// is then heard before the attempts run out, while one that never answers
// still ends the request in a few waits' time.
int32_t WaitAfterAttempt(int32_t attempt, int32_t firstWaitMs);

// Sends `request` to the agent at `address`:`port` (host order) up to
// `attempts` times, waiting as WaitAfterAttempt says after each. Accepts only
// a Response from that address and port with the request's version and one
// of this exchange's request-ids, as `rule` says; other datagrams (late
// answers to earlier requests among them) are dropped and the wait goes on.
// Returns 0 with the answer, or DZ_LOAD_TIMEOUT, DZ_LOAD_SOCKET, or
// DZ_LOAD_MALFORMED when the agent sent only datagrams that could not be
// decoded. `newRequestId` gives the ids of a get's later attempts.
int32_t Exchange(AgentChannel& channel, uint32_t address, uint16_t port, const snmpcodec::Message& request,
                 AnswerRule rule, int32_t attempts, int32_t firstWaitMs, int32_t (*newRequestId)(),
                 snmpcodec::Message& answer);

}  // namespace dezazura
