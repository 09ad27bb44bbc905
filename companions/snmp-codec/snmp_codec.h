// BER encoding and decoding of SNMP messages (v1, v2c and v3), as pure code: bytes
// in, records out, and back. No sockets, no globals. Every decoder checks each
// length against what is left of its buffer, accepts definite lengths only,
// limits nesting, and reports a Status instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snmpcodec {

enum class Status {
    kOk = 0,
    kTruncated,      // a header or content runs past the end of its buffer
    kBadLength,      // indefinite (0x80), over-long (more than 4 length bytes) or reserved length
    kTooDeep,        // constructed encodings nested beyond kMaxDepth
    kBadTag,         // a tag that does not belong where it stands
    kBadValue,       // content that does not fit its type (range, zero length, bad OID)
    kTrailingBytes,  // bytes left after a complete element where none may be
    kTooLarge,       // more than the codec holds (OID arcs, varbinds)
};

// Tags of the universal, application and context classes SNMP uses.
enum Tag : uint8_t {
    kTagInteger = 0x02,
    kTagOctetString = 0x04,
    kTagNull = 0x05,
    kTagObjectId = 0x06,
    kTagSequence = 0x30,
    kTagIpAddress = 0x40,
    kTagCounter32 = 0x41,
    kTagGauge32 = 0x42,
    kTagTimeTicks = 0x43,
    kTagOpaque = 0x44,
    kTagCounter64 = 0x46,
    kTagNoSuchObject = 0x80,    // v2 exceptions: context class, primitive, empty
    kTagNoSuchInstance = 0x81,
    kTagEndOfMibView = 0x82,
    kTagGetRequest = 0xA0,
    kTagGetNextRequest = 0xA1,
    kTagResponse = 0xA2,
    kTagSetRequest = 0xA3,
    kTagReport = 0xA8,  // v3 only
};

constexpr int kMaxDepth = 8;            // nesting of constructed encodings
constexpr std::size_t kMaxOidArcs = 128;  // the SNMP limit on sub-identifiers
constexpr std::size_t kMaxVarBinds = 64;

// Message versions as they stand on the wire.
constexpr int32_t kVersion1 = 0;
constexpr int32_t kVersion2c = 1;
constexpr int32_t kVersion3 = 3;

// Error-status values used by agents and clients.
enum ErrorStatus : int32_t {
    kNoError = 0,
    kTooBig = 1,
    kNoSuchName = 2,
    kBadValueError = 3,
    kReadOnly = 4,
    kGenErr = 5,
    kNoAccess = 6,
    kWrongType = 7,
    kWrongLength = 8,
    kWrongValue = 10,
    kNoCreation = 11,
    kNotWritable = 17,
};

struct Oid {
    std::vector<uint32_t> arcs;
    bool operator==(const Oid& other) const { return arcs == other.arcs; }
    bool operator!=(const Oid& other) const { return arcs != other.arcs; }
    bool operator<(const Oid& other) const { return arcs < other.arcs; }
};

// Dotted-decimal text to arcs. Accepts one optional leading '.', then at
// least two arcs of decimal digits, each below 2^32; the first arc 0..2, the
// second below 40 under 0 and 1; at most kMaxOidArcs arcs. Nothing else.
bool ParseOid(const char* text, Oid& out);
std::string FormatOid(const Oid& oid);
// Whether arcs can be encoded (the same rules as ParseOid).
bool ValidOid(const Oid& oid);

// One value of a varbind. `tag` picks which field holds it:
//   INTEGER -> integer; Counter32, Gauge32, TimeTicks, Counter64 -> unsigned;
//   OCTET STRING, IpAddress (4 bytes), Opaque and unknown primitives -> bytes;
//   OBJECT IDENTIFIER -> oid; NULL and the v2 exceptions -> nothing.
struct Value {
    uint8_t tag = kTagNull;
    int64_t integer = 0;
    uint64_t unsignedValue = 0;
    std::vector<uint8_t> bytes;
    Oid oid;

    static Value Null() { return Value{}; }
    static Value Integer(int32_t v);
    static Value OctetString(const void* data, std::size_t length);
    static Value OctetString(const std::string& text) { return OctetString(text.data(), text.size()); }
    static Value Unsigned(uint8_t tag, uint64_t v);  // Counter32, Gauge32, TimeTicks, Counter64
    static Value IpAddress(const uint8_t address[4]);
    static Value ObjectId(const Oid& oid);
    static Value Exception(uint8_t tag);  // kTagNoSuchObject, ...
};

struct VarBind {
    Oid name;
    Value value;
};

struct Pdu {
    uint8_t type = kTagGetRequest;  // kTagGetRequest, kTagGetNextRequest, kTagResponse, kTagSetRequest
    int32_t requestId = 0;
    int32_t errorStatus = 0;
    int32_t errorIndex = 0;
    std::vector<VarBind> varbinds;
};

struct Message {
    int32_t version = kVersion2c;
    std::string community;
    Pdu pdu;
};

// Appends the encoding of `message` to `out`. Fails (kBadValue, kBadTag,
// kTooLarge) for what cannot be encoded; `out` is then left as it was.
Status EncodeMessage(const Message& message, std::vector<uint8_t>& out);
// Decodes exactly one message filling all of [data, data + size).
Status DecodeMessage(const uint8_t* data, std::size_t size, Message& out);

// One PDU (its tag in `pdu.type`), appended to `out`; `out` is left as it was
// on failure. DecodePdu reads the content of a PDU element whose tag is `tag`.
Status EncodePdu(const Pdu& pdu, std::vector<uint8_t>& out);
Status DecodePdu(uint8_t tag, const uint8_t* data, std::size_t size, Pdu& out);

// SNMPv3 with the user-based security model (RFC 3412, 3414).
constexpr int32_t kSecurityModelUsm = 3;
enum MessageFlags : uint8_t { kFlagAuth = 0x01, kFlagPriv = 0x02, kFlagReportable = 0x04 };
constexpr std::size_t kMaxEngineId = 32;  // RFC 3411: 5..32 octets
constexpr std::size_t kMaxUserName = 32;
constexpr std::size_t kMaxSecurityField = 64;  // authentication or privacy parameters

struct UsmParameters {
    std::vector<uint8_t> engineId;
    int32_t engineBoots = 0;  // 0..2^31-1
    int32_t engineTime = 0;
    std::string userName;
    std::vector<uint8_t> authParameters;  // the MAC, or zeros while it is computed
    std::vector<uint8_t> privParameters;  // the salt
};

struct ScopedPdu {
    std::vector<uint8_t> contextEngineId;
    std::string contextName;
    Pdu pdu;  // kTagGetRequest, kTagSetRequest, kTagResponse or kTagReport
};

struct MessageV3 {
    int32_t msgId = 0;       // 0..2^31-1
    int32_t maxSize = 65507; // 484..2^31-1
    uint8_t flags = 0;
    UsmParameters usm;
    // With kFlagPriv the scoped PDU travels encrypted: `encryptedPdu` holds
    // it, and `scoped` is not used.
    std::vector<uint8_t> encryptedPdu;
    ScopedPdu scoped;
};

// Appends the encoding of `message` to `out`; `authOffset` gets the offset in
// `out` of the authentication parameters' content (where the MAC goes).
Status EncodeMessageV3(const MessageV3& message, std::vector<uint8_t>& out, std::size_t* authOffset);
// Decodes exactly one v3 message filling all of [data, data + size); with
// the USM security model only. `authOffset` as for the encoder.
Status DecodeMessageV3(const uint8_t* data, std::size_t size, MessageV3& out, std::size_t* authOffset);
Status EncodeScopedPdu(const ScopedPdu& scoped, std::vector<uint8_t>& out);
// The same from its parts, for a caller that holds the PDU apart from the
// context: nothing is copied before it is encoded.
Status EncodeScopedPdu(const std::vector<uint8_t>& contextEngineId, const std::string& contextName, const Pdu& pdu,
                       std::vector<uint8_t>& out);
// Exactly one scoped PDU filling [data, data + size). Decrypted text may
// carry padding after it (pysnmp pads to whole AES blocks; DES always
// did): `padded` lets bytes follow the scoped PDU, which the MAC covered.
Status DecodeScopedPdu(const uint8_t* data, std::size_t size, ScopedPdu& out, bool padded = false);
// The msgVersion of a message, read without decoding the rest.
Status PeekVersion(const uint8_t* data, std::size_t size, int32_t& version);

// Lower layer, exposed for tests and for code that walks raw encodings.

// One tag-length header: `headerLength` bytes of tag and length, then
// `length` content bytes, all inside the buffer it was read from.
struct Header {
    uint8_t tag = 0;
    std::size_t headerLength = 0;
    std::size_t length = 0;
};
Status ReadHeader(const uint8_t* data, std::size_t size, Header& out);
// Checks that [data, data + size) is a sequence of well-formed elements,
// descending into constructed ones up to `maxDepth` levels.
Status CheckStructure(const uint8_t* data, std::size_t size, int maxDepth = kMaxDepth);

void AppendHeader(uint8_t tag, std::size_t length, std::vector<uint8_t>& out);
Status EncodeValue(const Value& value, std::vector<uint8_t>& out);
// Decodes the content of one primitive element whose tag is `tag`.
Status DecodeValue(uint8_t tag, const uint8_t* content, std::size_t length, Value& out);

}  // namespace snmpcodec
