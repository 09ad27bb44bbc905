// libFuzzer target for the BER codec, built natively (the codec is pure
// code): any bytes decode or are rejected without touching memory outside
// the input, and whatever decodes encodes again to bytes that decode to the
// same message; the same for SNMPv3 messages and their scoped PDUs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "snmp_codec.h"

using namespace snmpcodec;

namespace {

bool Same(const Message& a, const Message& b) {
    if (a.version != b.version || a.community != b.community || a.pdu.type != b.pdu.type ||
        a.pdu.requestId != b.pdu.requestId || a.pdu.errorStatus != b.pdu.errorStatus ||
        a.pdu.errorIndex != b.pdu.errorIndex || a.pdu.varbinds.size() != b.pdu.varbinds.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.pdu.varbinds.size(); ++i) {
        const Value& x = a.pdu.varbinds[i].value;
        const Value& y = b.pdu.varbinds[i].value;
        if (a.pdu.varbinds[i].name != b.pdu.varbinds[i].name || x.tag != y.tag ||
            x.integer != y.integer || x.unsignedValue != y.unsignedValue || x.bytes != y.bytes ||
            x.oid != y.oid) {
            return false;
        }
    }
    return true;
}

bool SameV3(const MessageV3& a, const MessageV3& b) {
    Message x;
    Message y;
    x.pdu = a.scoped.pdu;
    y.pdu = b.scoped.pdu;
    return a.msgId == b.msgId && a.maxSize == b.maxSize && a.flags == b.flags &&
           a.usm.engineId == b.usm.engineId && a.usm.engineBoots == b.usm.engineBoots &&
           a.usm.engineTime == b.usm.engineTime && a.usm.userName == b.usm.userName &&
           a.usm.authParameters == b.usm.authParameters && a.usm.privParameters == b.usm.privParameters &&
           a.encryptedPdu == b.encryptedPdu && a.scoped.contextEngineId == b.scoped.contextEngineId &&
           a.scoped.contextName == b.scoped.contextName && Same(x, y);
}

void CheckV3(const uint8_t* data, std::size_t size) {
    MessageV3 first;
    std::size_t offset = 0;
    if (DecodeMessageV3(data, size, first, &offset) != Status::kOk) return;
    if (offset + first.usm.authParameters.size() > size) std::abort();
    std::vector<uint8_t> encoded;
    if (EncodeMessageV3(first, encoded, nullptr) != Status::kOk) std::abort();
    MessageV3 second;
    if (DecodeMessageV3(encoded.data(), encoded.size(), second, nullptr) != Status::kOk) std::abort();
    if (!SameV3(first, second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CheckV3(data, size);
    ScopedPdu scoped;
    (void)DecodeScopedPdu(data, size, scoped);
    Message first;
    if (DecodeMessage(data, size, first) != Status::kOk) return 0;
    std::vector<uint8_t> encoded;
    if (EncodeMessage(first, encoded) != Status::kOk) std::abort();
    Message second;
    if (DecodeMessage(encoded.data(), encoded.size(), second) != Status::kOk) std::abort();
    if (!Same(first, second)) std::abort();
    return 0;
}
