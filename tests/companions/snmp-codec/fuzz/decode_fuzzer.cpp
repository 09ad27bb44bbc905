// libFuzzer target for the BER codec, built natively (the codec is pure
// code): any bytes decode or are rejected without touching memory outside
// the input, and whatever decodes encodes again to bytes that decode to the
// same message.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Message first;
    if (DecodeMessage(data, size, first) != Status::kOk) return 0;
    std::vector<uint8_t> encoded;
    if (EncodeMessage(first, encoded) != Status::kOk) std::abort();
    Message second;
    if (DecodeMessage(encoded.data(), encoded.size(), second) != Status::kOk) std::abort();
    if (!Same(first, second)) std::abort();
    return 0;
}
