// Tag-length headers, the structure walk and the primitive values.
#include <cstring>

#include "ber_reader.h"
#include "snmp_codec.h"

namespace snmpcodec {

Value Value::Integer(int32_t v) {
    Value value;
    value.tag = kTagInteger;
    value.integer = v;
    return value;
}

Value Value::OctetString(const void* data, std::size_t length) {
    Value value;
    value.tag = kTagOctetString;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    value.bytes.assign(bytes, bytes + length);
    return value;
}

Value Value::Unsigned(uint8_t tag, uint64_t v) {
    Value value;
    value.tag = tag;
    value.unsignedValue = v;
    return value;
}

Value Value::IpAddress(const uint8_t address[4]) {
    Value value;
    value.tag = kTagIpAddress;
    value.bytes.assign(address, address + 4);
    return value;
}

Value Value::ObjectId(const Oid& oid) {
    Value value;
    value.tag = kTagObjectId;
    value.oid = oid;
    return value;
}

Value Value::Exception(uint8_t tag) {
    Value value;
    value.tag = tag;
    return value;
}

Status ReadHeader(const uint8_t* data, std::size_t size, Header& out) {
    if (size < 2) return Status::kTruncated;
    const uint8_t tag = data[0];
    // High tag numbers (low five bits all set) never occur in SNMP.
    if ((tag & 0x1F) == 0x1F) return Status::kBadTag;
    const uint8_t first = data[1];
    std::size_t length = 0;
    std::size_t header = 2;
    if (first < 0x80) {
        length = first;
    } else {
        const std::size_t count = first & 0x7F;
        // 0x80 is the indefinite form, 0xFF is reserved; more than four
        // length bytes cannot describe anything that fits a datagram.
        if (count == 0 || first == 0xFF || count > 4) return Status::kBadLength;
        if (size - 2 < count) return Status::kTruncated;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data[2 + i];
        header += count;
    }
    if (length > size - header) return Status::kTruncated;
    out.tag = tag;
    out.headerLength = header;
    out.length = length;
    return Status::kOk;
}

Status CheckStructure(const uint8_t* data, std::size_t size, int maxDepth) {
    std::size_t at = 0;
    while (at < size) {
        Header header;
        const Status status = ReadHeader(data + at, size - at, header);
        if (status != Status::kOk) return status;
        if (header.tag & 0x20) {
            if (maxDepth <= 0) return Status::kTooDeep;
            const Status inner =
                CheckStructure(data + at + header.headerLength, header.length, maxDepth - 1);
            if (inner != Status::kOk) return inner;
        }
        at += header.headerLength + header.length;
    }
    return Status::kOk;
}

void AppendHeader(uint8_t tag, std::size_t length, std::vector<uint8_t>& out) {
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(uint8_t(length));
        return;
    }
    uint8_t bytes[sizeof(std::size_t)];  // 8 on a 64-bit build, still valid BER
    int count = 0;
    for (std::size_t rest = length; rest != 0; rest >>= 8) bytes[count++] = uint8_t(rest & 0xFF);
    out.push_back(uint8_t(0x80 | count));
    while (count > 0) out.push_back(bytes[--count]);
}

namespace {

// Minimal two's complement, big-endian, as one element with its header.
void AppendSigned(uint8_t tag, int64_t v, std::vector<uint8_t>& out) {
    uint8_t bytes[8];
    int count = 0;
    for (;;) {
        bytes[count++] = uint8_t(v & 0xFF);
        const int64_t rest = v >> 8;  // arithmetic shift keeps the sign
        const bool signBit = (bytes[count - 1] & 0x80) != 0;
        if ((rest == 0 && !signBit) || (rest == -1 && signBit) || count == 8) break;
        v = rest;
    }
    AppendHeader(tag, std::size_t(count), out);
    while (count > 0) out.push_back(bytes[--count]);
}

// Minimal unsigned, with a leading zero where the top bit would read as a
// sign, as one element with its header.
void AppendUnsigned(uint8_t tag, uint64_t v, std::vector<uint8_t>& out) {
    uint8_t bytes[9];
    int count = 0;
    do {
        bytes[count++] = uint8_t(v & 0xFF);
        v >>= 8;
    } while (v != 0);
    if (bytes[count - 1] & 0x80) bytes[count++] = 0;
    AppendHeader(tag, std::size_t(count), out);
    while (count > 0) out.push_back(bytes[--count]);
}

std::size_t SubIdentifierLength(uint64_t v) {
    std::size_t length = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++length;
    }
    return length;
}

void AppendSubIdentifier(uint64_t v, std::vector<uint8_t>& content) {
    uint8_t bytes[10];
    int count = 0;
    do {
        bytes[count++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (count > 1) content.push_back(uint8_t(bytes[--count] | 0x80));
    content.push_back(bytes[0]);
}

Status DecodeOidContent(const uint8_t* content, std::size_t length, Oid& out) {
    if (length == 0) return Status::kBadValue;
    out.arcs.clear();
    std::size_t at = 0;
    bool first = true;
    while (at < length) {
        // A sub-identifier must not start with 0x80 (a padded encoding).
        if (content[at] == 0x80) return Status::kBadValue;
        uint64_t v = 0;
        for (;;) {
            if (at >= length) return Status::kBadValue;  // the last byte still said "more"
            const uint8_t byte = content[at++];
            v = (v << 7) | (byte & 0x7F);
            // Every sub-identifier in 32 bits, the first one (80 + arc under
            // 2.x) included, so that what decodes also encodes.
            if (v > 0xFFFFFFFFull) return Status::kBadValue;
            if ((byte & 0x80) == 0) break;
        }
        if (first) {
            const uint32_t x = v < 40 ? 0 : (v < 80 ? 1 : 2);
            out.arcs.push_back(x);
            out.arcs.push_back(uint32_t(v - uint64_t(x) * 40));
            first = false;
        } else {
            out.arcs.push_back(uint32_t(v));
        }
        if (out.arcs.size() > kMaxOidArcs) return Status::kTooLarge;
    }
    return Status::kOk;
}

}  // namespace

Status EncodeValue(const Value& value, std::vector<uint8_t>& out) {
    // Each case checks before it appends: `out` is left as it was on failure.
    switch (value.tag) {
        case kTagInteger:
            AppendSigned(value.tag, value.integer, out);
            return Status::kOk;
        case kTagCounter32:
        case kTagGauge32:
        case kTagTimeTicks:
            if (value.unsignedValue > 0xFFFFFFFFull) return Status::kBadValue;
            AppendUnsigned(value.tag, value.unsignedValue, out);
            return Status::kOk;
        case kTagCounter64:
            AppendUnsigned(value.tag, value.unsignedValue, out);
            return Status::kOk;
        case kTagIpAddress:
            if (value.bytes.size() != 4) return Status::kBadValue;
            break;
        case kTagObjectId:
            return AppendOid(value.oid, out);
        case kTagNull:
        case kTagNoSuchObject:
        case kTagNoSuchInstance:
        case kTagEndOfMibView:
            AppendHeader(value.tag, 0, out);
            return Status::kOk;
        default:
            // OCTET STRING, Opaque and other primitives carry their bytes.
            if (value.tag & 0x20) return Status::kBadTag;
            if ((value.tag & 0x1F) == 0x1F) return Status::kBadTag;
            break;
    }
    AppendHeader(value.tag, value.bytes.size(), out);
    out.insert(out.end(), value.bytes.begin(), value.bytes.end());
    return Status::kOk;
}

void AppendInteger32(int32_t v, std::vector<uint8_t>& out) { AppendSigned(kTagInteger, v, out); }

Status AppendOid(const Oid& oid, std::vector<uint8_t>& out) {
    if (!ValidOid(oid)) return Status::kBadValue;
    std::size_t length = SubIdentifierLength(uint64_t(oid.arcs[0]) * 40 + oid.arcs[1]);
    for (std::size_t i = 2; i < oid.arcs.size(); ++i) length += SubIdentifierLength(oid.arcs[i]);
    AppendHeader(kTagObjectId, length, out);
    AppendSubIdentifier(uint64_t(oid.arcs[0]) * 40 + oid.arcs[1], out);
    for (std::size_t i = 2; i < oid.arcs.size(); ++i) AppendSubIdentifier(oid.arcs[i], out);
    return Status::kOk;
}

Status DecodeValue(uint8_t tag, const uint8_t* content, std::size_t length, Value& out) {
    out = Value{};
    out.tag = tag;
    switch (tag) {
        case kTagInteger: {
            if (length == 0 || length > 8) return Status::kBadValue;
            int64_t v = (content[0] & 0x80) ? -1 : 0;
            for (std::size_t i = 0; i < length; ++i) {
                v = int64_t((uint64_t(v) << 8) | content[i]);
            }
            out.integer = v;
            return Status::kOk;
        }
        case kTagCounter32:
        case kTagGauge32:
        case kTagTimeTicks:
        case kTagCounter64: {
            const std::size_t limit = tag == kTagCounter64 ? 9 : 5;
            if (length == 0 || length > limit) return Status::kBadValue;
            if (content[0] & 0x80) return Status::kBadValue;  // negative
            if (length == limit && content[0] != 0) return Status::kBadValue;
            uint64_t v = 0;
            for (std::size_t i = 0; i < length; ++i) v = (v << 8) | content[i];
            out.unsignedValue = v;
            return Status::kOk;
        }
        case kTagIpAddress:
            if (length != 4) return Status::kBadValue;
            out.bytes.assign(content, content + 4);
            return Status::kOk;
        case kTagObjectId:
            return DecodeOidContent(content, length, out.oid);
        case kTagNull:
        case kTagNoSuchObject:
        case kTagNoSuchInstance:
        case kTagEndOfMibView:
            return length == 0 ? Status::kOk : Status::kBadValue;
        default:
            if (tag & 0x20) return Status::kBadTag;  // values are never constructed
            out.bytes.assign(content, content + length);
            return Status::kOk;
    }
}

}  // namespace snmpcodec
