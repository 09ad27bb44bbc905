// Internal to the codec: walking the elements of one constructed content,
// and appending elements.
#pragma once

#include <climits>

#include "snmp_codec.h"

namespace snmpcodec {

inline void AppendElement(uint8_t tag, const std::vector<uint8_t>& content, std::vector<uint8_t>& out) {
    AppendHeader(tag, content.size(), out);
    out.insert(out.end(), content.begin(), content.end());
}

// An INTEGER element, written straight into `out`.
void AppendInteger32(int32_t v, std::vector<uint8_t>& out);
// An OBJECT IDENTIFIER element, written straight into `out`; kBadValue (and
// `out` as it was) for an OID that cannot be encoded.
Status AppendOid(const Oid& oid, std::vector<uint8_t>& out);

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

// The one SEQUENCE an encoding is, checked whole before any field is read
// (every length inside its parent, definite, no deeper than the limit):
// `content` walks what it holds. `trailing` lets bytes follow it (the
// padding of a decrypted scoped PDU); otherwise they are refused.
inline Status OpenSequence(const uint8_t* data, std::size_t size, bool trailing, Reader& content) {
    if (data == nullptr) return Status::kTruncated;
    Reader top(data, size);
    Header header;
    const uint8_t* inside = nullptr;
    XO_CHECK(top.Next(kTagSequence, header, inside));
    if (!trailing && !top.AtEnd()) return Status::kTrailingBytes;
    XO_CHECK(CheckStructure(inside, header.length, kMaxDepth - 1));
    content = Reader(inside, header.length);
    return Status::kOk;
}

}  // namespace snmpcodec
