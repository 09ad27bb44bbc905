// One request and its answer over UDP.
#pragma once

#include <cstdint>

#include "snmp_codec.h"

namespace dezazura {

// Sends `request` to the agent at `address`:`port` (host order) up to
// `attempts` times, waiting `waitMs` for each answer. Accepts only a Response
// from that address and port with the request's version and request-id;
// other datagrams are dropped and the wait goes on within its time. Returns 0
// with the answer, or DZ_LOAD_TIMEOUT, DZ_LOAD_SOCKET, or DZ_LOAD_MALFORMED
// when the agent sent only datagrams that could not be decoded.
int32_t Exchange(uint32_t address, uint16_t port, const snmpcodec::Message& request,
                 int32_t attempts, int32_t waitMs, snmpcodec::Message& answer);

}  // namespace dezazura
