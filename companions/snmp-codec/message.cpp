// The SNMP message: version, community and one PDU with its varbind list.
#include <climits>

#include "ber_reader.h"
#include "snmp_codec.h"

namespace snmpcodec {
namespace {

// Builds and reads the community-based message. Decoding works from the outside in: DecodeMessage
// opens the outer SEQUENCE, DecodePdu walks the PDU's fields, and DecodeVarBind takes one list
// item. Encoding works from the inside out, because a BER header states the length of content that
// must already be built. Encoders write to `out` in their last step, so a failure leaves it alone;
// decoders fill the caller's record as they go, so a failure can leave it partly written.
bool IsPduTag(uint8_t tag) {
    return tag == kTagGetRequest || tag == kTagGetNextRequest || tag == kTagResponse ||
           tag == kTagSetRequest;
}

Status DecodeVarBind(const uint8_t* data, std::size_t size, VarBind& out) {
    Reader reader(data, size);
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(reader.Next(kTagObjectId, header, content));
    Value name;
    XO_CHECK(DecodeValue(kTagObjectId, content, header.length, name));
    out.name = name.oid;
    // Tag 0 takes any element: the value's own tag tells DecodeValue how to read it.
    XO_CHECK(reader.Next(0, header, content));
    XO_CHECK(DecodeValue(header.tag, content, header.length, out.value));
    return reader.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

}  // namespace

// `tag` is stored unchecked; callers test it first, since v3 also admits a Report.
Status DecodePdu(uint8_t tag, const uint8_t* data, std::size_t size, Pdu& out) {
    out.type = tag;
    Reader reader(data, size);
    XO_CHECK(reader.NextInteger32(out.requestId));
    XO_CHECK(reader.NextInteger32(out.errorStatus));
    XO_CHECK(reader.NextInteger32(out.errorIndex));
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(reader.Next(kTagSequence, header, content));
    if (!reader.AtEnd()) return Status::kTrailingBytes;

    // A reused Pdu would otherwise keep its old varbinds.
    out.varbinds.clear();
    Reader list(content, header.length);
    while (!list.AtEnd()) {
        Header item;
        const uint8_t* itemContent = nullptr;
        XO_CHECK(list.Next(kTagSequence, item, itemContent));
        // Tested before decoding, so 64 varbinds pass and a 65th gives kTooLarge.
        if (out.varbinds.size() == kMaxVarBinds) return Status::kTooLarge;
        VarBind varbind;
        XO_CHECK(DecodeVarBind(itemContent, item.length, varbind));
        out.varbinds.push_back(std::move(varbind));
    }
    return Status::kOk;
}

Status EncodePdu(const Pdu& pdu, std::vector<uint8_t>& out) {
    if (pdu.varbinds.size() > kMaxVarBinds) return Status::kTooLarge;
    std::vector<uint8_t> list;
    std::vector<uint8_t> item;  // one varbind's content at a time
    for (const VarBind& varbind : pdu.varbinds) {
        item.clear();
        XO_CHECK(AppendOid(varbind.name, item));
        XO_CHECK(EncodeValue(varbind.value, item));
        AppendElement(kTagSequence, item, list);
    }
    std::vector<uint8_t> body;
    // An INTEGER takes at most 6 bytes, so this reserves 18 + 6 plus the list.
    body.reserve(3 * 6 + 6 + list.size());  // three INTEGERs and the list's header
    AppendInteger32(pdu.requestId, body);
    AppendInteger32(pdu.errorStatus, body);
    AppendInteger32(pdu.errorIndex, body);
    AppendElement(kTagSequence, list, body);
    AppendElement(pdu.type, body, out);
    return Status::kOk;
}

Status EncodeMessage(const Message& message, std::vector<uint8_t>& out) {
    if (!IsPduTag(message.pdu.type)) return Status::kBadTag;
    std::vector<uint8_t> pdu;
    XO_CHECK(EncodePdu(message.pdu, pdu));

    std::vector<uint8_t> body;
    body.reserve(6 + 6 + message.community.size() + pdu.size());
    AppendInteger32(message.version, body);
    AppendHeader(kTagOctetString, message.community.size(), body);
    body.insert(body.end(), message.community.begin(), message.community.end());
    // `pdu` already carries its own tag and length, so it goes in without another header.
    body.insert(body.end(), pdu.begin(), pdu.end());

    AppendElement(kTagSequence, body, out);
    return Status::kOk;
}

Status DecodeMessage(const uint8_t* data, std::size_t size, Message& out) {
    // Reader has no default constructor; OpenSequence replaces this empty one.
    Reader body(nullptr, 0);
    XO_CHECK(OpenSequence(data, size, false, body));
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(body.NextInteger32(out.version));
    XO_CHECK(body.Next(kTagOctetString, header, content));
    out.community.assign(reinterpret_cast<const char*>(content), header.length);
    XO_CHECK(body.Next(0, header, content));
    if (!IsPduTag(header.tag)) return Status::kBadTag;
    XO_CHECK(DecodePdu(header.tag, content, header.length, out.pdu));
    return body.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

}  // namespace snmpcodec
