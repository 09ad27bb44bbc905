// The seven entry points of DeZaZURA.dll. Each one finds its context in the
// table and works on it under the context's own lock; nothing is printed.
// The work is done in dezazura::; every export stops exceptions (the host
// has a runtime of its own), and a call that runs out of memory gives its
// documented failure and leaves the context usable.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "dezazura.h"
#include "credentials_source.h"
#include "request_id.h"
#include "snmp_context_table.h"
#include "snmp_exchange.h"
#include "snmp_request.h"
#include "usm_exchange.h"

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

// Any address inside this module, to find the folder it was loaded from.
const char kInThisModule = 0;

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// One WSAStartup, cleaned up again unless a context takes it over.
class WinsockStart {
public:
    WinsockStart() {
        WSADATA data;
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockStart() {
        if (started_) ::WSACleanup();
    }
    WinsockStart(const WinsockStart&) = delete;
    WinsockStart& operator=(const WinsockStart&) = delete;
    bool started() const { return started_; }
    void HandOver() { started_ = false; }  // Quit cleans it up

private:
    bool started_ = false;
};

int32_t InitContext(const char* community, int32_t mode, int32_t retries, int32_t timeoutMs,
                    SnmpContext* context) {
    if (context == nullptr) return 0;
    if (community == nullptr || std::strlen(community) > kMaxCommunity) return 0;
    if (mode != DZ_MODE_GET && mode != DZ_MODE_SET) return 0;
    // Everything that allocates comes before Windows Sockets is started.
    Context fresh;
    fresh.community = community;
    fresh.mode = mode;
    fresh.version = VersionFromEnvironment();
    fresh.attempts = 1 + Clamp(retries, 0, kMaxRetries);
    fresh.waitMs = Clamp(timeoutMs, 1, kMaxWaitMs);
    bool named = false;
    std::vector<CredentialsFault> faults;
    const CredentialsState credentials = ReadCredentials(CredentialsPath(&kInThisModule, named), named, faults);
    fresh.credentials = credentials.credentials;
    fresh.credentialsUnusable = credentials.kind == CredentialsState::Kind::kUnusable;
    WinsockStart winsock;
    if (!winsock.started()) return 0;
    const SnmpContext handle = OpenContext(std::move(fresh));
    if (handle == 0) return 0;
    winsock.HandOver();
    *context = handle;
    return 1;
}

int32_t SetContextAddress(const char* address, SnmpContext context) {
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

// Drops what SetOidMess prepared and the answer; allocates nothing.
void DropRequest(Context& c) {
    c.records = nullptr;
    c.count = 0;
    c.answered = false;
    c.answer = snmpcodec::Message{};
}

int32_t PrepareRecords(OidMess* records, int32_t count, SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr) return 0;
    DropRequest(*c.get());
    if (records == nullptr || count < 1 || count > kMaxRecords) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!RecordFits(c->mode, records[i])) return 0;
    }
    c->records = records;
    c->count = count;
    return 1;
}

int32_t ClearRecords(SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr) return 0;
    DropRequest(*c.get());
    return 1;
}

int32_t LoadRequest(SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr || c->records == nullptr || !c->addressSet) return DZ_LOAD_NOT_PREPARED;
    c->answered = false;
    if (c->credentialsUnusable) return DZ_LOAD_CREDENTIALS;
    // A device with an entry of its own is spoken to only as it says: a v3
    // entry is never spoken to in v2c, whatever comes back.
    const DeviceCredentials* entry = c->credentials ? c->credentials->Find(c->address, c->port) : nullptr;
    const char* community = entry != nullptr && !entry->v3 ? entry->community.c_str() : c->community.c_str();
    // The records are read now, not at SetOidMess: they are the caller's.
    snmpcodec::Message request;
    if (!BuildRequest(c->mode, c->version, community, c->records, c->count, NewRequestId(), request)) {
        return DZ_LOAD_NOT_PREPARED;
    }
    const AnswerRule rule = c->mode == DZ_MODE_SET ? AnswerRule::kFirstAnswer : AnswerRule::kLatestAttempt;
    snmpcodec::Message answer;
    int32_t exchanged = 0;
    if (entry != nullptr && entry->v3) {
        answer.version = snmpcodec::kVersion3;
        exchanged = ExchangeV3(c->channel, c->usm, c->address, c->port, *entry, request.pdu, rule, c->attempts,
                               c->waitMs, NewRequestId, answer.pdu);
    } else {
        exchanged = Exchange(c->channel, c->address, c->port, request, rule, c->attempts, c->waitMs, NewRequestId,
                             answer);
    }
    if (exchanged != 0) return exchanged;
    const int32_t result = AnswerResult(request, answer);
    c->answer = std::move(answer);
    c->answered = true;
    return result;
}

int32_t ReadValue(int32_t index, OidMess* record, SnmpContext context) {
    ContextLock c(context);
    if (c.get() == nullptr || record == nullptr || !c->answered) return DZ_LOAD_NOT_PREPARED;
    if (index < 0 || std::size_t(index) >= c->answer.pdu.varbinds.size()) return DZ_LOAD_NOT_PREPARED;
    return WriteValue(c->answer.pdu.varbinds[std::size_t(index)].value, *record);
}

int32_t EndContext(SnmpContext context) {
    if (!CloseContext(context)) return 0;
    ::WSACleanup();
    return 1;
}

}  // namespace
}  // namespace dezazura

// Out of memory, or any other exception, inside a call: the context holds
// no half-made request (SetOidMess and Load clear it first), so the caller
// sees the failure and the next call starts afresh.
DZ_EXPORT int32_t DEZAZURA_API Init(const char* community, int32_t mode, int32_t retries,
                                    int32_t timeoutMs, SnmpContext* context) {
    try {
        return dezazura::InitContext(community, mode, retries, timeoutMs, context);
    } catch (...) {
        return 0;  // the handle stays as it was
    }
}

DZ_EXPORT int32_t DEZAZURA_API SetAddress(const char* address, SnmpContext context) {
    try {
        return dezazura::SetContextAddress(address, context);
    } catch (...) {
        return 0;
    }
}

DZ_EXPORT int32_t DEZAZURA_API SetOidMess(OidMess* records, int32_t count, SnmpContext context) {
    try {
        return dezazura::PrepareRecords(records, count, context);
    } catch (...) {
        return 0;  // refused: nothing is prepared
    }
}

DZ_EXPORT int32_t DEZAZURA_API OidMessClear(SnmpContext context) {
    try {
        return dezazura::ClearRecords(context);
    } catch (...) {
        return 0;
    }
}

DZ_EXPORT int32_t DEZAZURA_API Load(SnmpContext context) {
    try {
        return dezazura::LoadRequest(context);
    } catch (...) {
        return DZ_LOAD_NO_MEMORY;
    }
}

DZ_EXPORT int32_t DEZAZURA_API GetValueEx(int32_t index, OidMess* record, SnmpContext context) {
    try {
        return dezazura::ReadValue(index, record, context);
    } catch (...) {
        return DZ_LOAD_NO_MEMORY;
    }
}

DZ_EXPORT int32_t DEZAZURA_API Quit(SnmpContext context) {
    try {
        return dezazura::EndContext(context);
    } catch (...) {
        return 0;
    }
}
