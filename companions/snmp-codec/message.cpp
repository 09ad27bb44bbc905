// The SNMP message: version, community and one PDU with its varbind list.
#include <climits>

#include "snmp_codec.h"

namespace snmpcodec {
namespace {

void AppendElement(uint8_t tag, const std::vector<uint8_t>& content, std::vector<uint8_t>& out) {
    AppendHeader(tag, content.size(), out);
    out.insert(out.end(), content.begin(), content.end());
}

void AppendInteger32(int32_t v, std::vector<uint8_t>& out) {
    EncodeValue(Value::Integer(v), out);  // cannot fail for an INTEGER
}

bool IsPduTag(uint8_t tag) {
    return tag == kTagGetRequest || tag == kTagGetNextRequest || tag == kTagResponse ||
           tag == kTagSetRequest;
}

// Walks the elements of one constructed content, one at a time.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    bool AtEnd() const { return left_ == 0; }

    // The next element, which must carry `tag` (0 takes any tag).
    Status Next(uint8_t tag, Header& header, const uint8_t*& content) {
        if (left_ == 0) return Status::kTruncated;
        const Status status = ReadHeader(data_, left_, header);
        if (status != Status::kOk) return status;
        if (tag != 0 && header.tag != tag) return Status::kBadTag;
        content = data_ + header.headerLength;
        const std::size_t whole = header.headerLength + header.length;
        data_ += whole;
        left_ -= whole;
        return Status::kOk;
    }

    Status NextInteger32(int32_t& out) {
        Header header;
        const uint8_t* content = nullptr;
        Status status = Next(kTagInteger, header, content);
        if (status != Status::kOk) return status;
        Value value;
        status = DecodeValue(kTagInteger, content, header.length, value);
        if (status != Status::kOk) return status;
        if (value.integer < INT32_MIN || value.integer > INT32_MAX) return Status::kBadValue;
        out = int32_t(value.integer);
        return Status::kOk;
    }

private:
    const uint8_t* data_;
    std::size_t left_;
};

#define XO_CHECK(expr)                                  \
    do {                                                \
        const Status checked_ = (expr);                 \
        if (checked_ != Status::kOk) return checked_;   \
    } while (0)

Status DecodeVarBind(const uint8_t* data, std::size_t size, VarBind& out) {
    Reader reader(data, size);
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(reader.Next(kTagObjectId, header, content));
    Value name;
    XO_CHECK(DecodeValue(kTagObjectId, content, header.length, name));
    out.name = name.oid;
    XO_CHECK(reader.Next(0, header, content));
    XO_CHECK(DecodeValue(header.tag, content, header.length, out.value));
    return reader.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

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

    out.varbinds.clear();
    Reader list(content, header.length);
    while (!list.AtEnd()) {
        Header item;
        const uint8_t* itemContent = nullptr;
        XO_CHECK(list.Next(kTagSequence, item, itemContent));
        if (out.varbinds.size() == kMaxVarBinds) return Status::kTooLarge;
        VarBind varbind;
        XO_CHECK(DecodeVarBind(itemContent, item.length, varbind));
        out.varbinds.push_back(std::move(varbind));
    }
    return Status::kOk;
}

}  // namespace

Status EncodeMessage(const Message& message, std::vector<uint8_t>& out) {
    if (!IsPduTag(message.pdu.type)) return Status::kBadTag;
    if (message.pdu.varbinds.size() > kMaxVarBinds) return Status::kTooLarge;

    std::vector<uint8_t> list;
    for (const VarBind& varbind : message.pdu.varbinds) {
        std::vector<uint8_t> item;
        XO_CHECK(EncodeValue(Value::ObjectId(varbind.name), item));
        XO_CHECK(EncodeValue(varbind.value, item));
        AppendElement(kTagSequence, item, list);
    }
    std::vector<uint8_t> pdu;
    AppendInteger32(message.pdu.requestId, pdu);
    AppendInteger32(message.pdu.errorStatus, pdu);
    AppendInteger32(message.pdu.errorIndex, pdu);
    AppendElement(kTagSequence, list, pdu);

    std::vector<uint8_t> body;
    AppendInteger32(message.version, body);
    XO_CHECK(EncodeValue(Value::OctetString(message.community), body));
    AppendElement(message.pdu.type, pdu, body);

    AppendElement(kTagSequence, body, out);
    return Status::kOk;
}

Status DecodeMessage(const uint8_t* data, std::size_t size, Message& out) {
    if (data == nullptr) return Status::kTruncated;
    Reader top(data, size);
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(top.Next(kTagSequence, header, content));
    if (!top.AtEnd()) return Status::kTrailingBytes;
    // The whole tree before any field is read: every length inside its
    // parent, definite, and no deeper than the limit.
    XO_CHECK(CheckStructure(content, header.length, kMaxDepth - 1));

    Reader body(content, header.length);
    XO_CHECK(body.NextInteger32(out.version));
    XO_CHECK(body.Next(kTagOctetString, header, content));
    out.community.assign(reinterpret_cast<const char*>(content), header.length);
    XO_CHECK(body.Next(0, header, content));
    if (!IsPduTag(header.tag)) return Status::kBadTag;
    XO_CHECK(DecodePdu(header.tag, content, header.length, out.pdu));
    return body.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

}  // namespace snmpcodec
