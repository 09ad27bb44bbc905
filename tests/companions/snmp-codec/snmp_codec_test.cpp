// The BER codec on bytes: fixed encodings field by field, round trips, and
// malformed input rejected without reading outside the buffer. Inputs sit
// right before a no-access page, so a read past their end faults the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "snmp_codec.h"
#include "unique_resource.h"

using namespace snmpcodec;
using Bytes = std::vector<uint8_t>;

namespace {

// A copy of some bytes that ends exactly where an inaccessible page begins.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes& bytes) {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        page_ = info.dwPageSize;
        const std::size_t pages = (bytes.size() + page_ - 1) / page_ + 1;
        region_.reset(
            ::VirtualAlloc(nullptr, (pages + 1) * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        uint8_t* const base = static_cast<uint8_t*>(region_.get());
        DWORD old = 0;
        ::VirtualProtect(base + pages * page_, page_, PAGE_NOACCESS, &old);
        data_ = base + pages * page_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t page_ = 0;
    xodvnt::UniqueVirtualRegion region_;
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

Status Decode(const Bytes& bytes, Message& out) {
    GuardedBytes guarded(bytes);
    return DecodeMessage(guarded.data(), guarded.size(), out);
}

Oid O(const char* text) {
    Oid oid;
    EXPECT_TRUE(ParseOid(text, oid)) << text;
    return oid;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// v2c GetRequest, community "public", request-id 0x1234, sysDescr.0 = NULL.
const Bytes kGetRequest = {
    0x30, 0x27,                                      // message SEQUENCE, 39 bytes
    0x02, 0x01, 0x01,                                // version 1 (v2c)
    0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',        // community
    0xA0, 0x1A,                                      // GetRequest PDU, 26 bytes
    0x02, 0x02, 0x12, 0x34,                          // request-id 0x1234
    0x02, 0x01, 0x00,                                // error-status 0
    0x02, 0x01, 0x00,                                // error-index 0
    0x30, 0x0E,                                      // varbind list, 14 bytes
    0x30, 0x0C,                                      // varbind, 12 bytes
    0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00,  // 1.3.6.1.2.1.1.1.0
    0x05, 0x00,                                      // NULL
};

Message GetRequestMessage() {
    Message m;
    m.version = kVersion2c;
    m.community = "public";
    m.pdu.type = kTagGetRequest;
    m.pdu.requestId = 0x1234;
    m.pdu.varbinds.push_back({O("1.3.6.1.2.1.1.1.0"), Value::Null()});
    return m;
}

// v1 SetRequest, community "copperly", request-id -2, two varbinds under the
// enterprise 7391: an OCTET STRING "key" and an INTEGER 300.
const Bytes kSetRequest = {
    0x30, 0x46,                                      // message, 70 bytes
    0x02, 0x01, 0x00,                                // version 0 (v1)
    0x04, 0x08, 'c', 'o', 'p', 'p', 'e', 'r', 'l', 'y',
    0xA3, 0x37,                                      // SetRequest PDU, 55 bytes
    0x02, 0x01, 0xFE,                                // request-id -2
    0x02, 0x01, 0x00,                                // error-status
    0x02, 0x01, 0x00,                                // error-index
    0x30, 0x2C,                                      // varbind list, 44 bytes
    0x30, 0x14,                                      // varbind 1, 20 bytes
    0x06, 0x0D, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xB9, 0x5F, 0x01, 0x01, 0x83, 0xFF, 0x7F, 0x00,
    //           1.3   6     1     4     1     7391        1     1     65535             0
    0x04, 0x03, 'k', 'e', 'y',                       // OCTET STRING "key"
    0x30, 0x14,                                      // varbind 2, 20 bytes
    0x06, 0x0E, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xB9, 0x5F, 0x01, 0x02,
    0x8F, 0xFF, 0xFF, 0xFF, 0x7F,                    // 4294967295
    0x02, 0x02, 0x01, 0x2C,                          // INTEGER 300
};

Message SetRequestMessage() {
    Message m;
    m.version = kVersion1;
    m.community = "copperly";
    m.pdu.type = kTagSetRequest;
    m.pdu.requestId = -2;
    m.pdu.varbinds.push_back({O("1.3.6.1.4.1.7391.1.1.65535.0"), Value::OctetString("key")});
    m.pdu.varbinds.push_back({O("1.3.6.1.4.1.7391.1.2.4294967295"), Value::Integer(300)});
    return m;
}

void ExpectSameMessage(const Message& a, const Message& b) {
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.community, b.community);
    EXPECT_EQ(a.pdu.type, b.pdu.type);
    EXPECT_EQ(a.pdu.requestId, b.pdu.requestId);
    EXPECT_EQ(a.pdu.errorStatus, b.pdu.errorStatus);
    EXPECT_EQ(a.pdu.errorIndex, b.pdu.errorIndex);
    ASSERT_EQ(a.pdu.varbinds.size(), b.pdu.varbinds.size());
    for (std::size_t i = 0; i < a.pdu.varbinds.size(); ++i) {
        const VarBind& x = a.pdu.varbinds[i];
        const VarBind& y = b.pdu.varbinds[i];
        EXPECT_EQ(FormatOid(x.name), FormatOid(y.name));
        EXPECT_EQ(x.value.tag, y.value.tag);
        EXPECT_EQ(x.value.integer, y.value.integer);
        EXPECT_EQ(x.value.unsignedValue, y.value.unsignedValue);
        EXPECT_EQ(x.value.bytes, y.value.bytes);
        EXPECT_EQ(FormatOid(x.value.oid), FormatOid(y.value.oid));
    }
}

}  // namespace

TEST(SnmpCodec, EncodesMessagesFieldByField) {
    Bytes out;
    ASSERT_EQ(EncodeMessage(GetRequestMessage(), out), Status::kOk);
    EXPECT_EQ(out, kGetRequest);
    out.clear();
    ASSERT_EQ(EncodeMessage(SetRequestMessage(), out), Status::kOk);
    EXPECT_EQ(out, kSetRequest);
}

TEST(SnmpCodec, DecodesFixedMessagesBack) {
    Message m;
    ASSERT_EQ(Decode(kGetRequest, m), Status::kOk);
    ExpectSameMessage(m, GetRequestMessage());
    ASSERT_EQ(Decode(kSetRequest, m), Status::kOk);
    ExpectSameMessage(m, SetRequestMessage());
}

// A Response with error-status, error-index and each v2 exception, as an
// agent sends it (long-form lengths where short ones would do are legal BER).
TEST(SnmpCodec, DecodesResponseWithExceptionsAndLongFormLengths) {
    const Bytes response = {
        0x30, 0x81, 0x2D,                            // message, long form 45
        0x02, 0x01, 0x01,                            // v2c
        0x04, 0x01, 'c',                             // community "c"
        0xA2, 0x82, 0x00, 0x23,                      // Response, two length bytes: 35
        0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF,          // request-id INT32_MAX
        0x02, 0x01, 0x11,                            // error-status 17 notWritable
        0x02, 0x01, 0x02,                            // error-index 2
        0x30, 0x15,                                  // varbind list, 21 bytes
        0x30, 0x05, 0x06, 0x01, 0x2B, 0x80, 0x00,    // 1.3 = noSuchObject
        0x30, 0x05, 0x06, 0x01, 0x2B, 0x81, 0x00,    // 1.3 = noSuchInstance
        0x30, 0x05, 0x06, 0x01, 0x2B, 0x82, 0x00,    // 1.3 = endOfMibView
    };
    Message m;
    ASSERT_EQ(Decode(response, m), Status::kOk);
    EXPECT_EQ(m.pdu.type, kTagResponse);
    EXPECT_EQ(m.pdu.requestId, 0x7FFFFFFF);
    EXPECT_EQ(m.pdu.errorStatus, kNotWritable);
    EXPECT_EQ(m.pdu.errorIndex, 2);
    ASSERT_EQ(m.pdu.varbinds.size(), 3u);
    const uint8_t tags[] = {kTagNoSuchObject, kTagNoSuchInstance, kTagEndOfMibView};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FormatOid(m.pdu.varbinds[i].name), "1.3");
        EXPECT_EQ(m.pdu.varbinds[i].value.tag, tags[i]);
    }
}

Bytes Repeated(Bytes head, std::size_t count, uint8_t byte) {
    head.insert(head.end(), count, byte);
    return head;
}

// Short form below 0x80, else as few length bytes as the length needs, up
// to the largest length a size_t holds.
TEST(SnmpCodec, LengthHeadersUseTheFewestBytes) {
    struct Case {
        std::size_t length;
        Bytes header;
    };
    const Case cases[] = {
        {0, {0x04, 0x00}},
        {0x7F, {0x04, 0x7F}},
        {0x80, {0x04, 0x81, 0x80}},
        {0xFF, {0x04, 0x81, 0xFF}},
        {0x100, {0x04, 0x82, 0x01, 0x00}},
        {0x10000, {0x04, 0x83, 0x01, 0x00, 0x00}},
        {0xFFFFFFFFu, {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}},
        {SIZE_MAX,
         Repeated({0x04, uint8_t(0x80 | sizeof(std::size_t))}, sizeof(std::size_t), 0xFF)},
    };
    for (const Case& c : cases) {
        Bytes out = {0xAA};
        AppendHeader(0x04, c.length, out);
        EXPECT_EQ(out, Concat({{0xAA}, c.header})) << c.length;
    }
}

struct ValueCase {
    const char* name;
    Value value;
    Bytes encoding;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class SnmpCodecValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SnmpCodecValues, EncodeExactlyAndDecodeBack) {
    const ValueCase& c = GetParam();
    Bytes out;
    ASSERT_EQ(EncodeValue(c.value, out), Status::kOk);
    EXPECT_EQ(out, c.encoding);

    GuardedBytes guarded(c.encoding);
    Header header;
    ASSERT_EQ(ReadHeader(guarded.data(), guarded.size(), header), Status::kOk);
    EXPECT_EQ(header.headerLength + header.length, c.encoding.size());
    Value back;
    ASSERT_EQ(DecodeValue(header.tag, guarded.data() + header.headerLength, header.length, back),
              Status::kOk);
    EXPECT_EQ(back.tag, c.value.tag);
    EXPECT_EQ(back.integer, c.value.integer);
    EXPECT_EQ(back.unsignedValue, c.value.unsignedValue);
    EXPECT_EQ(back.bytes, c.value.bytes);
    EXPECT_EQ(back.oid.arcs, c.value.oid.arcs);
}

const uint8_t kLoopback[4] = {127, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    SnmpCodec, SnmpCodecValues,
    ::testing::Values(
        ValueCase{"Integer0", Value::Integer(0), {0x02, 0x01, 0x00}},
        ValueCase{"Integer127", Value::Integer(127), {0x02, 0x01, 0x7F}},
        ValueCase{"Integer128", Value::Integer(128), {0x02, 0x02, 0x00, 0x80}},  // sign byte
        ValueCase{"Integer256", Value::Integer(256), {0x02, 0x02, 0x01, 0x00}},
        ValueCase{"IntegerMinus1", Value::Integer(-1), {0x02, 0x01, 0xFF}},
        ValueCase{"IntegerMinus128", Value::Integer(-128), {0x02, 0x01, 0x80}},
        ValueCase{"IntegerMinus129", Value::Integer(-129), {0x02, 0x02, 0xFF, 0x7F}},
        ValueCase{"IntegerMax", Value::Integer(INT32_MAX), {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        ValueCase{"IntegerMin", Value::Integer(INT32_MIN), {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
        ValueCase{"Counter32Max", Value::Unsigned(kTagCounter32, 0xFFFFFFFFu),
                  {0x41, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        ValueCase{"Gauge32", Value::Unsigned(kTagGauge32, 5), {0x42, 0x01, 0x05}},
        ValueCase{"TimeTicks128", Value::Unsigned(kTagTimeTicks, 128), {0x43, 0x02, 0x00, 0x80}},
        ValueCase{"Counter64Max", Value::Unsigned(kTagCounter64, ~uint64_t(0)),
                  {0x46, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        ValueCase{"IpAddress", Value::IpAddress(kLoopback), {0x40, 0x04, 0x7F, 0x00, 0x00, 0x01}},
        ValueCase{"Null", Value::Null(), {0x05, 0x00}},
        ValueCase{"NoSuchObject", Value::Exception(kTagNoSuchObject), {0x80, 0x00}},
        ValueCase{"NoSuchInstance", Value::Exception(kTagNoSuchInstance), {0x81, 0x00}},
        ValueCase{"EndOfMibView", Value::Exception(kTagEndOfMibView), {0x82, 0x00}},
        ValueCase{"EmptyOctetString", Value::OctetString(""), {0x04, 0x00}},
        ValueCase{"OctetStringWithNul", Value::OctetString("a\0b", 3), {0x04, 0x03, 'a', 0, 'b'}},
        ValueCase{"OctetString127", Value::OctetString(std::string(127, 'x')),
                  Repeated({0x04, 0x7F}, 127, 'x')},
        ValueCase{"OctetString200", Value::OctetString(std::string(200, 'x')),
                  Repeated({0x04, 0x81, 0xC8}, 200, 'x')},
        ValueCase{"OctetString300", Value::OctetString(std::string(300, 'y')),
                  Repeated({0x04, 0x82, 0x01, 0x2C}, 300, 'y')},
        // 2.999.3: the first two arcs share one sub-identifier, 2 * 40 + 999.
        ValueCase{"ObjectIdJointArcs", Value::ObjectId(O("2.999.3")), {0x06, 0x03, 0x88, 0x37, 0x03}},
        ValueCase{"ObjectIdZero", Value::ObjectId(O("0.0")), {0x06, 0x01, 0x00}},
        ValueCase{"ObjectIdLargestArc", Value::ObjectId(O("1.3.4294967295")),
                  {0x06, 0x06, 0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
        // Under 2.x the first sub-identifier is 80 + arc, and it too has 32 bits.
        ValueCase{"ObjectIdLargestJointArc", Value::ObjectId(O("2.4294967215")),
                  {0x06, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnmpCodec, OidTextAcceptsOnlyValidIdentifiers) {
    struct Case {
        std::string text;
        bool valid;
        const char* formatted;  // when valid
    };
    std::string arcs128 = "1.3", arcs129;
    for (int i = 2; i < 128; ++i) arcs128 += ".7";
    arcs129 = arcs128 + ".7";
    const Case cases[] = {
        {"1.3.6.1.4.1.7391.1.1.0", true, "1.3.6.1.4.1.7391.1.1.0"},
        {".1.3.6.1", true, "1.3.6.1"},
        {"0.39", true, "0.39"},
        {"2.100.3", true, "2.100.3"},
        {"2.4294967215", true, "2.4294967215"},
        {"2.4294967216", false, nullptr},
        {"1.3.4294967295", true, "1.3.4294967295"},
        {"1.3.007", true, "1.3.7"},
        {arcs128, true, arcs128.c_str()},
        {arcs129, false, nullptr},
        {"", false, nullptr},
        {".", false, nullptr},
        {"1", false, nullptr},
        {"1.", false, nullptr},
        {"..1.3", false, nullptr},
        {"1..3", false, nullptr},
        {"1.3.", false, nullptr},
        {"3.1", false, nullptr},
        {"1.40", false, nullptr},
        {"0.40", false, nullptr},
        {"1.3.a", false, nullptr},
        {"1.3.4294967296", false, nullptr},
        {"1.3.99999999999999999999", false, nullptr},
        {" 1.3", false, nullptr},
        {"1.3 ", false, nullptr},
        {"-1.3", false, nullptr},
        {"1.3.+6", false, nullptr},
        {"iso.3.6", false, nullptr},
    };
    for (const Case& c : cases) {
        Oid oid;
        EXPECT_EQ(ParseOid(c.text.c_str(), oid), c.valid) << "\"" << c.text << "\"";
        if (c.valid) {
            EXPECT_EQ(FormatOid(oid), c.formatted);
        }
    }
    Oid none;
    EXPECT_FALSE(ParseOid(nullptr, none));
}

TEST(SnmpCodec, RefusesToEncodeWhatCannotStand) {
    Message m = GetRequestMessage();
    Bytes out = {0xAA};
    m.pdu.varbinds[0].name.arcs = {1};  // one arc only
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadValue);
    m.pdu.varbinds[0].name.arcs = {3, 1};
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadValue);
    m = GetRequestMessage();
    m.pdu.type = 0xA4;
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadTag);
    m = GetRequestMessage();
    m.pdu.varbinds[0].value = Value::Unsigned(kTagCounter32, 0x100000000ull);
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadValue);
    m.pdu.varbinds[0].value.tag = kTagIpAddress;  // no four bytes
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadValue);
    m.pdu.varbinds[0].value = Value::Null();
    m.pdu.varbinds[0].value.tag = kTagSequence;
    EXPECT_EQ(EncodeMessage(m, out), Status::kBadTag);
    EXPECT_EQ(out, Bytes{0xAA});  // nothing appended by a failed encode
}

// Every proper prefix of valid messages is rejected, none read past its end.
TEST(SnmpCodec, RejectsEveryTruncation) {
    for (const Bytes* whole : {&kGetRequest, &kSetRequest}) {
        for (std::size_t n = 0; n < whole->size(); ++n) {
            Bytes prefix(whole->begin(), whole->begin() + n);
            Message m;
            EXPECT_NE(Decode(prefix, m), Status::kOk) << "prefix of " << n << " bytes";
        }
    }
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
    Status expected;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class SnmpCodecMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SnmpCodecMalformed, IsRejectedWithItsReason) {
    Message m;
    EXPECT_EQ(Decode(GetParam().bytes, m), GetParam().expected);
}

// kGetRequest with `at` replaced by `with` (message and PDU lengths kept
// consistent by the caller's choice of same-size edits).
Bytes Patched(std::size_t at, Bytes with) {
    Bytes b = kGetRequest;
    for (std::size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
    return b;
}

// A message whose varbind value is replaced by `value`; lengths recomputed.
Bytes WithValue(const Bytes& value) {
    Bytes varbind = Concat({{0x06, 0x01, 0x2B}, value});
    Bytes item = Concat({{0x30, uint8_t(varbind.size())}, varbind});
    Bytes list = Concat({{0x30, uint8_t(item.size())}, item});
    Bytes pdu = Concat({{0x02, 0x01, 0x07, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}, list});
    Bytes body = Concat({{0x02, 0x01, 0x01, 0x04, 0x00, 0xA2, uint8_t(pdu.size())}, pdu});
    return Concat({{0x30, uint8_t(body.size())}, body});
}

Bytes Nested(int depth) {
    Bytes b = {0x05, 0x00};
    for (int i = 0; i < depth; ++i) {
        Bytes outer = {0x30};
        if (b.size() < 0x80) {
            outer.push_back(uint8_t(b.size()));
        } else {
            outer.push_back(0x82);
            outer.push_back(uint8_t(b.size() >> 8));
            outer.push_back(uint8_t(b.size()));
        }
        b = Concat({outer, b});
    }
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    SnmpCodec, SnmpCodecMalformed,
    ::testing::Values(
        MalformedCase{"Empty", {}, Status::kTruncated},
        MalformedCase{"IndefiniteLength", Patched(1, {0x80}), Status::kBadLength},
        MalformedCase{"ReservedLength", Patched(1, {0xFF}), Status::kBadLength},
        MalformedCase{"FiveLengthBytes", {0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x02}, Status::kBadLength},
        MalformedCase{"LengthPastEnd", {0x30, 0x7F, 0x02, 0x01, 0x00}, Status::kTruncated},
        MalformedCase{"HugeLength", {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, Status::kTruncated},
        MalformedCase{"LengthBytesCutShort", {0x30, 0x82, 0x01}, Status::kTruncated},
        MalformedCase{"InnerLengthPastParent", Patched(14, {0x1B}), Status::kTruncated},
        MalformedCase{"TrailingByte", Concat({kGetRequest, {0x00}}), Status::kTrailingBytes},
        MalformedCase{"NotASequence", Patched(0, {0x31}), Status::kBadTag},
        MalformedCase{"HighTagNumber", Patched(0, {0x3F}), Status::kBadTag},
        MalformedCase{"VersionNotInteger", Patched(2, {0x04}), Status::kBadTag},
        MalformedCase{"UnknownPdu", Patched(13, {0xA4}), Status::kBadTag},
        MalformedCase{"EmptyInteger", WithValue({0x02, 0x00}), Status::kBadValue},
        MalformedCase{"NullWithContent", WithValue({0x05, 0x01, 0x00}), Status::kBadValue},
        MalformedCase{"ExceptionWithContent", WithValue({0x80, 0x01, 0x00}), Status::kBadValue},
        MalformedCase{"ShortIpAddress", WithValue({0x40, 0x03, 1, 2, 3}), Status::kBadValue},
        MalformedCase{"NegativeCounter", WithValue({0x41, 0x01, 0x80}), Status::kBadValue},
        MalformedCase{"Counter32Over32Bits", WithValue({0x41, 0x05, 0x01, 0, 0, 0, 0}), Status::kBadValue},
        MalformedCase{"OidLastByteContinues", WithValue({0x06, 0x02, 0x2B, 0x86}), Status::kBadValue},
        MalformedCase{"OidPaddedArc", WithValue({0x06, 0x03, 0x2B, 0x80, 0x01}), Status::kBadValue},
        MalformedCase{"OidArcOver32Bits", WithValue({0x06, 0x06, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}),
                      Status::kBadValue},
        MalformedCase{"EmptyOid", WithValue({0x06, 0x00}), Status::kBadValue},
        MalformedCase{"OidJointArcOver32Bits", WithValue({0x06, 0x05, 0x90, 0x80, 0x80, 0x80, 0x00}),
                      Status::kBadValue},
        MalformedCase{"ConstructedValue", WithValue({0x30, 0x02, 0x05, 0x00}), Status::kBadTag},
        MalformedCase{"NestedTooDeep", Nested(kMaxDepth + 2), Status::kTooDeep},
        MalformedCase{"NestedFarTooDeep", Nested(2000), Status::kTooDeep}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnmpCodec, RequestIdMustFit32Bits) {
    // Replace the 2-byte request-id by a 5-byte one: all lengths grow by 3.
    Bytes b = {0x30, 0x2A, 0x02, 0x01, 0x01, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA0, 0x1D,
               0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), kGetRequest.begin() + 19, kGetRequest.end());
    Message m;
    EXPECT_EQ(Decode(b, m), Status::kBadValue);
    b[17] = 0x00;  // 00 00 00 00 00: fits, request-id 0
    EXPECT_EQ(Decode(b, m), Status::kOk);
    EXPECT_EQ(m.pdu.requestId, 0);
}

TEST(SnmpCodec, StructureCheckStopsAtTheDepthLimit) {
    const Bytes atLimit = Nested(kMaxDepth);
    const Bytes beyond = Nested(kMaxDepth + 1);
    GuardedBytes a(atLimit), b(beyond);
    EXPECT_EQ(CheckStructure(a.data(), a.size(), kMaxDepth), Status::kOk);
    EXPECT_EQ(CheckStructure(b.data(), b.size(), kMaxDepth), Status::kTooDeep);
}

// Round trip of whole messages with every value type and many varbinds.
TEST(SnmpCodec, MessagesRoundTrip) {
    Message m;
    m.version = kVersion2c;
    m.community = std::string("c\0mm", 4);
    m.pdu.type = kTagResponse;
    m.pdu.requestId = INT32_MIN;
    m.pdu.errorStatus = kNoSuchName;
    m.pdu.errorIndex = 3;
    const Value values[] = {
        Value::Integer(-70000), Value::OctetString(std::string(1000, '\xFF')),
        Value::Unsigned(kTagTimeTicks, 1), Value::Unsigned(kTagCounter64, 1ull << 40),
        Value::IpAddress(kLoopback), Value::ObjectId(O("1.3.6.1.4.1.7391")),
        Value::Exception(kTagNoSuchInstance), Value::Null()};
    for (int round = 0; round < 8; ++round) {
        for (const Value& v : values) {
            m.pdu.varbinds.push_back({O(("1.3.6.1.4.1.7391." + std::to_string(round)).c_str()), v});
        }
    }
    Bytes out;
    ASSERT_EQ(EncodeMessage(m, out), Status::kOk);
    Message back;
    ASSERT_EQ(Decode(out, back), Status::kOk);
    ExpectSameMessage(back, m);

    m.pdu.varbinds.push_back(m.pdu.varbinds[0]);  // 65 varbinds: more than the codec holds
    out.clear();
    EXPECT_EQ(EncodeMessage(m, out), Status::kTooLarge);
}
