/*
 * Turns OidMess records into a request message, judges an answer against that request, and writes
 * answered values back into records. RecordFits and BuildRequest share the same two helpers, so a
 * record that passes the check also converts when built for the same mode. AnswerResult pairs
 * request and answer by position. No state is kept between calls, and ParseAgentAddress stands
 * apart as plain text parsing.
 */
#include "snmp_request.h"

#include <cstring>
#include <string>

namespace dezazura {

using snmpcodec::Message;
using snmpcodec::Oid;
using snmpcodec::Value;

namespace {

constexpr std::size_t kValueBytes = sizeof(OidMess::value);

bool RecordOid(const OidMess& record, Oid& oid) {
    // ParseOid is given no length, so a terminator must be found inside the field first; otherwise
    // the read could run on past it.
    if (std::memchr(record.oid, '\0', sizeof(record.oid)) == nullptr) return false;
    return snmpcodec::ParseOid(record.oid, oid);
}

bool RecordValue(int32_t mode, const OidMess& record, Value& value) {
    if (mode == DZ_MODE_GET) {
        if (record.valueType != DZ_TYPE_INTEGER && record.valueType != DZ_TYPE_OCTET_STRING &&
            record.valueType != DZ_TYPE_NULL) {
            return false;
        }
        value = Value::Null();
        return true;
    }
    if (record.valueType == DZ_TYPE_OCTET_STRING) {
        if (record.valueLength < 0 || std::size_t(record.valueLength) > kValueBytes) return false;
        value = Value::OctetString(record.value, std::size_t(record.valueLength));
        return true;
    }
    if (record.valueType == DZ_TYPE_INTEGER) {
        // For an integer valueLength is the number itself, so negative values are legal here and
        // the length check above does not apply.
        value = Value::Integer(record.valueLength);
        return true;
    }
    return false;
}

}  // namespace

bool RecordFits(int32_t mode, const OidMess& record) {
    Oid oid;
    Value value;
    return RecordOid(record, oid) && RecordValue(mode, record, value);
}

bool BuildRequest(int32_t mode, int32_t version, const char* community, const OidMess* records,
                  int32_t count, int32_t requestId, Message& out) {
    // Drops varbinds left from an earlier use of `out`. After a false return it holds only the
    // records before the failing one and must not be sent.
    out = Message{};
    out.version = version;
    out.community = community;
    out.pdu.type = mode == DZ_MODE_SET ? snmpcodec::kTagSetRequest : snmpcodec::kTagGetRequest;
    out.pdu.requestId = requestId;
    for (int32_t i = 0; i < count; ++i) {
        snmpcodec::VarBind varbind;
        if (!RecordOid(records[i], varbind.name)) return false;
        if (!RecordValue(mode, records[i], varbind.value)) return false;
        out.pdu.varbinds.push_back(std::move(varbind));
    }
    return true;
}

int32_t AnswerResult(const Message& request, const Message& answer) {
    // Negative results are ours alone: an agent's negative status is garbage.
    if (answer.pdu.errorStatus < 0) return DZ_LOAD_MALFORMED;
    // Returned before the varbinds are compared, so an error answer need not repeat the requested
    // names.
    if (answer.pdu.errorStatus != snmpcodec::kNoError) return answer.pdu.errorStatus;
    if (answer.pdu.varbinds.size() != request.pdu.varbinds.size()) return DZ_LOAD_MALFORMED;
    int32_t result = 0;
    for (std::size_t i = 0; i < answer.pdu.varbinds.size(); ++i) {
        if (answer.pdu.varbinds[i].name != request.pdu.varbinds[i].name) return DZ_LOAD_MALFORMED;
        switch (answer.pdu.varbinds[i].value.tag) {
            case snmpcodec::kTagNoSuchObject:
            case snmpcodec::kTagNoSuchInstance:
            case snmpcodec::kTagEndOfMibView:
                // The loop goes on, so a wrong name in a later varbind still turns the result into
                // DZ_LOAD_MALFORMED.
                result = snmpcodec::kNoSuchName;
                break;
            default:
                break;
        }
    }
    return result;
}

namespace {

int32_t WriteBytes(const void* data, std::size_t length, OidMess& record) {
    const std::size_t kept = length < kValueBytes ? length : kValueBytes;
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (kept != 0) std::memcpy(record.value, data, kept);
    record.valueLength = int32_t(kept);
    return kept == length ? 0 : DZ_LOAD_MALFORMED;
}

}  // namespace

int32_t WriteValue(const Value& value, OidMess& record) {
    // Clears the old value first, so none of its bytes remain behind a shorter answer.
    std::memset(record.value, 0, sizeof(record.value));
    record.valueLength = 0;
    record.valueType = value.tag;
    switch (value.tag) {
        case snmpcodec::kTagInteger:
            if (value.integer < INT32_MIN || value.integer > INT32_MAX) return DZ_LOAD_MALFORMED;
            record.valueLength = int32_t(value.integer);
            return 0;
        case snmpcodec::kTagCounter32:
        case snmpcodec::kTagGauge32:
        case snmpcodec::kTagTimeTicks:
            // Keeps the 32-bit pattern: 4294967295 is stored as -1, and a reader must cast back to
            // uint32_t.
            record.valueLength = int32_t(uint32_t(value.unsignedValue));
            return 0;
        case snmpcodec::kTagCounter64: {
            uint8_t bytes[8];
            // Most significant byte first: 258 becomes six zero bytes, then 1 and 2.
            for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value.unsignedValue >> (56 - 8 * i));
            return WriteBytes(bytes, sizeof(bytes), record);
        }
        case snmpcodec::kTagObjectId: {
            // The length counts no terminator, and a text that fills the whole field has none
            // after it.
            const std::string text = snmpcodec::FormatOid(value.oid);
            return WriteBytes(text.data(), text.size(), record);
        }
        case snmpcodec::kTagNull:
        case snmpcodec::kTagNoSuchObject:
        case snmpcodec::kTagNoSuchInstance:
        case snmpcodec::kTagEndOfMibView:
            return 0;
        default:
            return WriteBytes(value.bytes.data(), value.bytes.size(), record);
    }
}

namespace {

// Decimal digits up to `limit`, at least one, no sign.
bool ReadNumber(const char*& p, uint32_t limit, uint32_t& out) {
    if (*p < '0' || *p > '9') return false;
    uint32_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + uint32_t(*p - '0');
        // Checking the limit at each digit keeps v from wrapping. The digit count bounds leading
        // zeros: "00080" reads as 80, "000080" is refused.
        if (v > limit || ++digits > 5) return false;
        ++p;
    }
    out = v;
    return true;
}

}  // namespace

bool ParseAgentAddress(const char* text, uint32_t& address, uint16_t& port) {
    if (text == nullptr) return false;
    const char* p = text;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t octet = 0;
        if (!ReadNumber(p, 255, octet)) return false;
        // The first octet ends in the top byte: octets 1, 2, 3, 4 give 0x01020304.
        value = (value << 8) | octet;
        // On a text that ends early p steps past the terminator, but the return comes before
        // another read.
        if (i < 3 && *p++ != '.') return false;
    }
    uint32_t portValue = 161;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, 65535, portValue) || portValue == 0) return false;
    }
    if (*p != '\0') return false;
    // Both outputs are written only once the whole text is accepted, so a failure leaves them
    // untouched.
    address = value;  // host order
    port = uint16_t(portValue);
    return true;
}

}  // namespace dezazura
