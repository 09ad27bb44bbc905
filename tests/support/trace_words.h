// The trace words tests expect, by name. The values stay literal here so
// that the tests pin the numbers hosts and log readers filter on: the level
// bit in the high half, the component (1 SNMP, 2 network) in the low half.
#pragma once

#include <cstdint>

namespace xotest {

constexpr uint32_t kNetSevere = 0x00010002;
constexpr uint32_t kNetError = 0x00020002;
constexpr uint32_t kNetInfo = 0x00040002;
constexpr uint32_t kNetCall = 0x00080002;
constexpr uint32_t kNetData = 0x00100002;

constexpr uint32_t kSnmpSevere = 0x00010001;
constexpr uint32_t kSnmpError = 0x00020001;
constexpr uint32_t kSnmpInfo = 0x00040001;
constexpr uint32_t kSnmpCall = 0x00080001;
constexpr uint32_t kSnmpData = 0x00100001;

}  // namespace xotest
