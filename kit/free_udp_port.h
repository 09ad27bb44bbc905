// A UDP port for a peer a test or a benchmark starts (such as the
// simulator's agent), picked by the system rather than by a fixed number.
#pragma once

#include <cstdint>

namespace xotest {

// A UDP port nothing holds (bound once on any address, then let go).
uint16_t FreeUdpPort();

}  // namespace xotest
