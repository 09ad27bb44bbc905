// What a context sends and how an answer reads, as pure code on OidMess
// records and codec messages (no sockets).
#pragma once

#include <cstdint>

#include "dezazura.h"
#include "snmp_codec.h"

namespace dezazura {

// Whether `record` can be carried by a request of `mode`: an OID text that is
// NUL-terminated inside its field and a valid identifier; for a set, a
// valueType of 4 with valueLength 0..256, or 2 (the integer in valueLength);
// for a get, a valueType of 2, 4 or 5 (the value is not sent).
bool RecordFits(int32_t mode, const OidMess& record);

// The request for `count` records, all of which must fit. False otherwise.
bool BuildRequest(int32_t mode, int32_t version, const char* community, const OidMess* records,
                  int32_t count, int32_t requestId, snmpcodec::Message& out);

// Load's result for an accepted answer to `request`: its error-status, or 2
// when a value is one of the v2 exceptions; DZ_LOAD_MALFORMED when the answer
// does not name the requested objects in order.
int32_t AnswerResult(const snmpcodec::Message& request, const snmpcodec::Message& answer);

// GetValueEx on a value: writes the record's value, valueLength and
// valueType. 0, or DZ_LOAD_MALFORMED when the value does not fit the record
// (it then holds the first 256 bytes).
int32_t WriteValue(const snmpcodec::Value& value, OidMess& record);

// "a.b.c.d" with an optional ":port" (1..65535, 161 when absent).
bool ParseAgentAddress(const char* text, uint32_t& address, uint16_t& port);

}  // namespace dezazura
