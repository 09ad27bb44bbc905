// TraceWord: one level bit in the high half, the component in the low half.
#pragma once

#include <cstdint>

namespace xodvnt {

enum TraceLevel : uint32_t {
    kSevere = 0x00010000u,  // resources, locks, set-up, waits that end badly
    kError = 0x00020000u,   // operation errors and rejected calls
    kInfo = 0x00040000u,    // notable events and results
    kCall = 0x00080000u,    // entry to an operation
    kData = 0x00100000u,    // per-transfer detail
};

enum TraceComponent : uint32_t {
    kSnmp = 0x0001u,  // SNMP services
    kNet = 0x0002u,   // library frame, sockets, UDP server, addresses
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
