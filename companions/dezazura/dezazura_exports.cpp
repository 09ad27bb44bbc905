// The seven entry points of DeZaZURA.dll. Each one finds its context in the
// table and works on it under the context's own lock; nothing is printed.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "dezazura.h"
#include "request_id.h"
#include "snmp_context_table.h"
#include "snmp_exchange.h"
#include "snmp_request.h"

#define DZ_EXPORT extern "C" __declspec(dllexport)

namespace dezazura {
namespace {

constexpr int32_t kMaxRetries = 10;
constexpr std::size_t kMaxCommunity = 255;
constexpr int32_t kMaxRecords = 32;

int32_t VersionFromEnvironment() {
    char text[16] = {};
    const DWORD length = ::GetEnvironmentVariableA("DEZAZURA_SNMP_VERSION", text, sizeof(text));
    if (length > 0 && length < sizeof(text) && std::strcmp(text, "1") == 0) {
        return snmpcodec::kVersion1;
    }
    return snmpcodec::kVersion2c;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

}  // namespace
}  // namespace dezazura

using namespace dezazura;

DZ_EXPORT int32_t DEZAZURA_API Init(const char* community, int32_t mode, int32_t retries,
                                    int32_t timeoutMs, SnmpContext* context) {
    if (context == nullptr) return 0;
    if (community == nullptr || std::strlen(community) > kMaxCommunity) return 0;
    if (mode != DZ_MODE_GET && mode != DZ_MODE_SET) return 0;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;

    Context fresh;
    fresh.community = community;
    fresh.mode = mode;
    fresh.version = VersionFromEnvironment();
    fresh.attempts = 1 + Clamp(retries, 0, kMaxRetries);
    fresh.waitMs = Clamp(timeoutMs, 1, kMaxWaitMs);
    const SnmpContext handle = OpenContext(std::move(fresh));
    if (handle == 0) {
        ::WSACleanup();
        return 0;
    }
    *context = handle;
    return 1;
}

DZ_EXPORT int32_t DEZAZURA_API SetAddress(const char* address, SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr) return 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    if (!ParseAgentAddress(address, ip, port)) {
        c->addressSet = false;  // never send to the previous agent by mistake
        return 0;
    }
    c->address = ip;
    c->port = port;
    c->addressSet = true;
    return 1;
}

DZ_EXPORT int32_t DEZAZURA_API SetOidMess(OidMess* records, int32_t count, SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr) return 0;
    c->records = nullptr;
    c->count = 0;
    c->answered = false;
    if (records == nullptr || count < 1 || count > kMaxRecords) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!RecordFits(c->mode, records[i])) return 0;
    }
    c->records = records;
    c->count = count;
    return 1;
}

DZ_EXPORT int32_t DEZAZURA_API OidMessClear(SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr) return 0;
    c->records = nullptr;
    c->count = 0;
    c->answered = false;
    c->answer = snmpcodec::Message{};
    return 1;
}

DZ_EXPORT int32_t DEZAZURA_API Load(SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr || c->records == nullptr || !c->addressSet) return DZ_LOAD_NOT_PREPARED;
    c->answered = false;
    // The records are read now, not at SetOidMess: they are the caller's.
    snmpcodec::Message request;
    if (!BuildRequest(c->mode, c->version, c->community.c_str(), c->records, c->count,
                      NewRequestId(), request)) {
        return DZ_LOAD_NOT_PREPARED;
    }
    const AnswerRule rule = c->mode == DZ_MODE_SET ? AnswerRule::kFirstAnswer : AnswerRule::kLatestAttempt;
    snmpcodec::Message answer;
    const int32_t exchanged = Exchange(c->channel, c->address, c->port, request, rule,
                                       c->attempts, c->waitMs, NewRequestId, answer);
    if (exchanged != 0) return exchanged;
    c->answer = std::move(answer);
    c->answered = true;
    return AnswerResult(request, c->answer);
}

DZ_EXPORT int32_t DEZAZURA_API GetValueEx(int32_t index, OidMess* record, SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr || record == nullptr || !c->answered) return DZ_LOAD_NOT_PREPARED;
    if (index < 0 || std::size_t(index) >= c->answer.pdu.varbinds.size()) return DZ_LOAD_NOT_PREPARED;
    return WriteValue(c->answer.pdu.varbinds[std::size_t(index)].value, *record);
}

DZ_EXPORT int32_t DEZAZURA_API Quit(SnmpContext context) {
    if (!CloseContext(context)) return 0;
    ::WSACleanup();
    return 1;
}
