// The SNMPv3 message (RFC 3412) with the user-based security model's
// parameters (RFC 3414) and the scoped PDU. The codec neither signs nor
// encrypts: it tells the caller where the MAC goes and carries the
// encrypted scoped PDU as bytes.
#include "ber_reader.h"
#include "snmp_codec.h"

namespace snmpcodec {
namespace {

// Encodes and decodes a v3 message as global data, security parameters and a scoped PDU, the last
// either in clear or as an encrypted OCTET STRING, as kFlagPriv says. The encoder builds the parts
// in separate buffers and joins them; the decoder checks the outer structure first and then walks
// each part with a Reader. Both report where the authentication parameters' content lies. An
// encrypted scoped PDU stays as bytes here, and DecodeScopedPdu reads it once the caller has
// decrypted it.
constexpr int32_t kMinMaxSize = 484;
constexpr std::size_t kIntegerRoom = 6;  // an INTEGER of 32 bits, header included
constexpr std::size_t kHeaderRoom = 6;   // a tag and a length of up to four bytes

// The bytes AppendHeader writes for `length`.
std::size_t HeaderLength(std::size_t length) {
    // Two bytes do for lengths below 0x80. Above that, the second byte only counts the length
    // bytes that follow, one for each 8 bits: 300 needs two more, 4 in all. This must agree with
    // AppendHeader, because EncodeMessageV3 writes a length computed from it.
    std::size_t bytes = 2;
    if (length >= 0x80) {
        for (std::size_t rest = length; rest != 0; rest >>= 8) ++bytes;
    }
    return bytes;
}

bool IsScopedPduTag(uint8_t tag) {
    return tag == kTagGetRequest || tag == kTagGetNextRequest || tag == kTagResponse ||
           tag == kTagSetRequest || tag == kTagReport;
}

void AppendOctets(const void* data, std::size_t length, std::vector<uint8_t>& out) {
    AppendHeader(kTagOctetString, length, out);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}

// The limit is tested before anything is copied. `at` receives a pointer into the reader's buffer,
// not into `out`, so it is valid only as long as the input is.
Status NextOctets(Reader& reader, std::size_t limit, std::vector<uint8_t>& out, const uint8_t** at = nullptr) {
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(reader.Next(kTagOctetString, header, content));
    if (header.length > limit) return Status::kTooLarge;
    out.assign(content, content + header.length);
    if (at != nullptr) *at = content;
    return Status::kOk;
}

Status NextNonNegative(Reader& reader, int32_t& out) {
    XO_CHECK(reader.NextInteger32(out));
    return out < 0 ? Status::kBadValue : Status::kOk;
}

// The same limits DecodeUsm applies field by field, so the encoder does not produce parameters the
// decoder would refuse for size or sign.
bool UsmFits(const UsmParameters& usm) {
    return usm.engineId.size() <= kMaxEngineId && usm.userName.size() <= kMaxUserName &&
           usm.authParameters.size() <= kMaxSecurityField && usm.privParameters.size() <= kMaxSecurityField &&
           usm.engineBoots >= 0 && usm.engineTime >= 0;
}

Status DecodeUsm(const uint8_t* data, std::size_t size, UsmParameters& out, const uint8_t*& auth) {
    Reader outer(data, size);
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(outer.Next(kTagSequence, header, content));
    if (!outer.AtEnd()) return Status::kTrailingBytes;
    // The USM SEQUENCE travels inside an OCTET STRING, which the check of the whole message treats
    // as plain bytes. Its inside therefore needs a check of its own before the fields are read.
    XO_CHECK(CheckStructure(content, header.length, 1));
    Reader usm(content, header.length);
    XO_CHECK(NextOctets(usm, kMaxEngineId, out.engineId));
    XO_CHECK(NextNonNegative(usm, out.engineBoots));
    XO_CHECK(NextNonNegative(usm, out.engineTime));
    std::vector<uint8_t> user;
    XO_CHECK(NextOctets(usm, kMaxUserName, user));
    out.userName.assign(user.begin(), user.end());
    XO_CHECK(NextOctets(usm, kMaxSecurityField, out.authParameters, &auth));
    XO_CHECK(NextOctets(usm, kMaxSecurityField, out.privParameters));
    return usm.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

// Expects content whose structure was already checked by OpenSequence. The Reader is a copy, so
// the caller's position does not move.
Status DecodeScopedContent(Reader reader, ScopedPdu& out) {
    XO_CHECK(NextOctets(reader, kMaxEngineId, out.contextEngineId));
    std::vector<uint8_t> name;
    XO_CHECK(NextOctets(reader, kMaxUserName, name));
    out.contextName.assign(name.begin(), name.end());
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(reader.Next(0, header, content));
    if (!IsScopedPduTag(header.tag)) return Status::kBadTag;
    XO_CHECK(DecodePdu(header.tag, content, header.length, out.pdu));
    return reader.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

}  // namespace

Status EncodeScopedPdu(const ScopedPdu& scoped, std::vector<uint8_t>& out) {
    return EncodeScopedPdu(scoped.contextEngineId, scoped.contextName, scoped.pdu, out);
}

Status EncodeScopedPdu(const std::vector<uint8_t>& contextEngineId, const std::string& contextName, const Pdu& pdu,
                       std::vector<uint8_t>& out) {
    if (!IsScopedPduTag(pdu.type)) return Status::kBadTag;
    if (contextEngineId.size() > kMaxEngineId || contextName.size() > kMaxUserName) return Status::kTooLarge;
    std::vector<uint8_t> body;
    // Both fields are at most 32 bytes here, so each header takes 2. The 64 is only starting room
    // for the PDU; a larger one makes the vector grow.
    body.reserve(2 + contextEngineId.size() + 2 + contextName.size() + 64);
    AppendOctets(contextEngineId.data(), contextEngineId.size(), body);
    AppendOctets(contextName.data(), contextName.size(), body);
    // EncodePdu appends into `body`, so if it fails `out` has not been touched.
    XO_CHECK(EncodePdu(pdu, body));
    AppendElement(kTagSequence, body, out);
    return Status::kOk;
}

Status DecodeScopedPdu(const uint8_t* data, std::size_t size, ScopedPdu& out, bool padded) {
    Reader content(nullptr, 0);
    // With `padded`, bytes after the SEQUENCE are ignored; bytes left over inside it are still
    // refused.
    XO_CHECK(OpenSequence(data, size, padded, content));
    return DecodeScopedContent(content, out);
}

Status EncodeMessageV3(const MessageV3& message, std::vector<uint8_t>& out, std::size_t* authOffset) {
    if (message.msgId < 0 || message.maxSize < kMinMaxSize) return Status::kBadValue;
    if (!UsmFits(message.usm)) return Status::kTooLarge;
    // Privacy without authentication is refused here and in DecodeMessageV3 alike.
    if ((message.flags & kFlagPriv) != 0 && (message.flags & kFlagAuth) == 0) return Status::kBadValue;
    std::vector<uint8_t> scoped;  // in clear: built first, since it may fail
    // No later step returns a failure, which is what keeps `out` unchanged on error. With
    // kFlagPriv, `scoped` is not looked at, so its contents need not be valid.
    if ((message.flags & kFlagPriv) == 0) XO_CHECK(EncodeScopedPdu(message.scoped, scoped));

    // Each part is built once, in a buffer sized for it, and copied once
    // into the next: no part is copied twice.
    std::vector<uint8_t> global;
    global.reserve(4 * kIntegerRoom);
    AppendInteger32(message.msgId, global);
    AppendInteger32(message.maxSize, global);
    AppendOctets(&message.flags, 1, global);
    AppendInteger32(kSecurityModelUsm, global);

    const UsmParameters& u = message.usm;
    std::vector<uint8_t> usm;
    usm.reserve(4 * kHeaderRoom + 2 * kIntegerRoom + u.engineId.size() + u.userName.size() +
                u.authParameters.size() + u.privParameters.size());
    AppendOctets(u.engineId.data(), u.engineId.size(), usm);
    AppendInteger32(u.engineBoots, usm);
    AppendInteger32(u.engineTime, usm);
    AppendOctets(u.userName.data(), u.userName.size(), usm);
    AppendHeader(kTagOctetString, u.authParameters.size(), usm);
    // Taken after the header is written, so it marks the content. With a 5-byte engine ID, boots
    // and time of 3 bytes each as elements, and a 4-byte user name, it is 7 + 3 + 3 + 6 + 2 = 21.
    const std::size_t authInUsm = usm.size();
    usm.insert(usm.end(), u.authParameters.begin(), u.authParameters.end());
    AppendOctets(u.privParameters.data(), u.privParameters.size(), usm);

    // msgSecurityParameters: an OCTET STRING holding the USM SEQUENCE.
    const std::size_t security = HeaderLength(usm.size()) + usm.size();
    const std::size_t payload = (message.flags & kFlagPriv) != 0
                                    ? HeaderLength(message.encryptedPdu.size()) + message.encryptedPdu.size()
                                    : scoped.size();
    // An upper bound for reserving, since the version INTEGER may take fewer than 6 bytes. The
    // length written to the wire comes from body.size().
    const std::size_t bodyLength = kIntegerRoom + HeaderLength(global.size()) + global.size() +
                                   HeaderLength(security) + security + payload;
    std::vector<uint8_t> body;
    body.reserve(bodyLength);
    AppendInteger32(kVersion3, body);
    AppendElement(kTagSequence, global, body);
    AppendHeader(kTagOctetString, security, body);
    AppendHeader(kTagSequence, usm.size(), body);
    // Must come after both headers and before the fields go in: body.size() is then where the USM
    // fields start.
    const std::size_t authInBody = body.size() + authInUsm;
    body.insert(body.end(), usm.begin(), usm.end());
    if ((message.flags & kFlagPriv) != 0) {
        AppendOctets(message.encryptedPdu.data(), message.encryptedPdu.size(), body);
    } else {
        body.insert(body.end(), scoped.begin(), scoped.end());
    }

    out.reserve(out.size() + HeaderLength(body.size()) + body.size());
    AppendHeader(kTagSequence, body.size(), out);
    // Must follow the outer header, whose size varies with the body. Bytes already in `out` count
    // too, so the offset is from the start of the whole vector.
    if (authOffset != nullptr) *authOffset = out.size() + authInBody;
    out.insert(out.end(), body.begin(), body.end());
    return Status::kOk;
}

Status DecodeMessageV3(const uint8_t* data, std::size_t size, MessageV3& out, std::size_t* authOffset) {
    Reader body(nullptr, 0);
    XO_CHECK(OpenSequence(data, size, false, body));
    Header header;
    const uint8_t* content = nullptr;
    int32_t version = 0;
    XO_CHECK(body.NextInteger32(version));
    if (version != kVersion3) return Status::kBadValue;

    XO_CHECK(body.Next(kTagSequence, header, content));
    Reader global(content, header.length);
    XO_CHECK(NextNonNegative(global, out.msgId));
    XO_CHECK(global.NextInteger32(out.maxSize));
    if (out.maxSize < kMinMaxSize) return Status::kBadValue;
    std::vector<uint8_t> flags;
    XO_CHECK(NextOctets(global, 1, flags));
    // The limit of 1 has refused longer strings; this catches an empty one before flags[0] is
    // read.
    if (flags.size() != 1) return Status::kBadValue;
    out.flags = flags[0];
    if ((out.flags & kFlagPriv) != 0 && (out.flags & kFlagAuth) == 0) return Status::kBadValue;
    int32_t model = 0;
    XO_CHECK(global.NextInteger32(model));
    if (model != kSecurityModelUsm) return Status::kBadValue;
    if (!global.AtEnd()) return Status::kTrailingBytes;

    XO_CHECK(body.Next(kTagOctetString, header, content));
    const uint8_t* auth = nullptr;
    XO_CHECK(DecodeUsm(content, header.length, out.usm, auth));
    // `auth` points into the input buffer, so the difference is an offset from the start of the
    // message.
    if (authOffset != nullptr) *authOffset = std::size_t(auth - data);

    XO_CHECK(body.Next(0, header, content));
    // Both forms are reset, so a reused MessageV3 keeps nothing from an earlier message in the
    // form this one does not carry.
    out.encryptedPdu.clear();
    out.scoped = ScopedPdu{};
    if ((out.flags & kFlagPriv) != 0) {
        if (header.tag != kTagOctetString) return Status::kBadTag;
        out.encryptedPdu.assign(content, content + header.length);
    } else {
        if (header.tag != kTagSequence) return Status::kBadTag;
        XO_CHECK(DecodeScopedContent(Reader(content, header.length), out.scoped));
    }
    return body.AtEnd() ? Status::kOk : Status::kTrailingBytes;
}

// Lets a caller choose between DecodeMessage and DecodeMessageV3. Only the outer header and the
// first INTEGER are read, so success says nothing about the rest, and any version number is passed
// on.
Status PeekVersion(const uint8_t* data, std::size_t size, int32_t& version) {
    if (data == nullptr) return Status::kTruncated;
    Reader top(data, size);
    Header header;
    const uint8_t* content = nullptr;
    XO_CHECK(top.Next(kTagSequence, header, content));
    Reader body(content, header.length);
    return body.NextInteger32(version);
}

}  // namespace snmpcodec
