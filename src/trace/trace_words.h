// Every trace text this library writes, misspellings included, is what hosts
// and log readers match: the texts and their words must not be corrected.
// TraceWord: one level bit in the high half, the component in the low half.
#pragma once

#include <cstdint>

#include "xodbgout.h"

namespace xodvnt {

enum TraceLevel : uint32_t {
    kSevere = XO_TRACE_SEVERE,  // resources, locks, set-up, waits that end badly
    kError = XO_TRACE_ERROR,    // operation errors and rejected calls
    kInfo = XO_TRACE_INFO,      // notable events and results
    kCall = XO_TRACE_CALL,      // entry to an operation
    kData = XO_TRACE_DATA,      // per-transfer detail
};

enum TraceComponent : uint32_t {
    kSnmp = XO_TRACE_SNMP,  // SNMP services
    kNet = XO_TRACE_NET,    // library frame, sockets, UDP server, addresses
};

constexpr uint32_t Word(TraceLevel level, TraceComponent component) {
    return static_cast<uint32_t>(level) | static_cast<uint32_t>(component);
}

constexpr uint32_t kNetSevere = Word(kSevere, kNet);
constexpr uint32_t kNetError = Word(kError, kNet);
constexpr uint32_t kNetInfo = Word(kInfo, kNet);
constexpr uint32_t kNetCall = Word(kCall, kNet);
constexpr uint32_t kNetData = Word(kData, kNet);
constexpr uint32_t kSnmpSevere = Word(kSevere, kSnmp);
constexpr uint32_t kSnmpError = Word(kError, kSnmp);
constexpr uint32_t kSnmpInfo = Word(kInfo, kSnmp);
constexpr uint32_t kSnmpCall = Word(kCall, kSnmp);
constexpr uint32_t kSnmpData = Word(kData, kSnmp);

static_assert(kNetError == 0x00020002u, "operation error in network services");

}  // namespace xodvnt
