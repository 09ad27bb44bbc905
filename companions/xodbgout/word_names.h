// The names of a TraceWord's bits: levels in its high half, components in
// its low half. A line's label and the XODBGOUT_LEVELS and
// XODBGOUT_COMPONENTS settings use the same names.
#pragma once

#include <cstdint>

namespace xodbgout {

struct BitName {
    uint32_t bit;
    const char* name;
};

constexpr BitName kLevelNames[] = {
    {0x0001, "SEVERE"}, {0x0002, "ERROR"}, {0x0004, "INFO"}, {0x0008, "CALL"}, {0x0010, "DATA"}};
constexpr BitName kComponentNames[] = {{0x0001, "SNMP"}, {0x0002, "NET"}};

}  // namespace xodbgout
