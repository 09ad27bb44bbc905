// The process's SNMP contexts: a table of slots that grows with use, each
// slot with a lock of its own, so that contexts used from different threads
// never wait for each other. A handle is the slot number plus one in its low
// 16 bits and the slot's generation above them: never a pointer, never 0,
// and stale after Quit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include <memory>

#include "credentials_file.h"
#include "dezazura.h"
#include "snmp_codec.h"
#include "snmp_exchange.h"
#include "usm_exchange.h"

namespace dezazura {

struct Context {
    std::string community;
    int32_t mode = DZ_MODE_GET;
    int32_t version = snmpcodec::kVersion2c;
    int32_t attempts = 3;  // the first one and the retries
    int32_t waitMs = 200;  // after the first attempt; it doubles for each retry
    // From the credentials file when the context was made; null without one.
    std::shared_ptr<const Credentials> credentials;
    bool credentialsUnusable = false;  // a file that cannot be used: nothing is sent
    bool addressSet = false;
    uint32_t address = 0;  // host order
    uint16_t port = 161;
    OidMess* records = nullptr;  // the caller's, until OidMessClear
    int32_t count = 0;
    bool answered = false;
    snmpcodec::Message answer;
    // Kept from the first Load to Quit: one socket serves every agent the
    // context is pointed at, since it is never connected to one.
    AgentChannel channel;
    UsmCache usm;
};

// Slots come in blocks of kContextBlock, made when the last one fills up and
// kept until the library is freed; room for kMaxContexts live contexts.
constexpr int kContextBlock = 64;
constexpr int kMaxContexts = 65535;

// The context behind `handle`, locked for as long as the lock lives.
class ContextLock {
public:
    explicit ContextLock(SnmpContext handle);
    ~ContextLock();
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    Context* operator->() const { return context_; }
    Context* get() const { return context_; }  // null for a bad or stale handle

private:
    SRWLOCK* lock_ = nullptr;  // held while context_ is set
    Context* context_ = nullptr;
};

// A fresh context holding `context`; 0 when kMaxContexts are live or no
// memory is left for a new block.
SnmpContext OpenContext(Context&& context);
// Ends the context; false for a bad or stale handle.
bool CloseContext(SnmpContext handle);

}  // namespace dezazura
