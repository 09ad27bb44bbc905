// SNMPv3 messages on bytes: net-snmp's own engine-discovery request decoded
// field by field and encoded back to the same bytes, an authPriv message
// round trip with the place of its MAC, and each malformed part refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "snmp_codec.h"

using namespace snmpcodec;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// What net-snmp's snmpget sends first to an agent it does not know
// (-v3 -l authPriv), recorded on loopback.
const std::string kDiscovery =
    "303e"                      // SEQUENCE
    "020103"                    //   msgVersion 3
    "3011"                      //   msgGlobalData
    "02047bf3ea2d"              //     msgID
    "020300ffe3"                //     msgMaxSize 65507
    "040104"                    //     msgFlags: reportable, no auth, no priv
    "020103"                    //     msgSecurityModel USM
    "0410300e"                  //   msgSecurityParameters: SEQUENCE
    "0400020100020100"          //     engine ID "", boots 0, time 0
    "040004000400"              //     user "", auth "", priv ""
    "3014"                      //   ScopedPDU
    "04000400"                  //     contextEngineID "", contextName ""
    "a00e0204585b9284"          //     GetRequest, request-id
    "0201000201003000";         //     error-status, error-index, no varbinds

MessageV3 AuthPrivMessage() {
    MessageV3 m;
    m.msgId = 0x1234567;
    m.flags = kFlagAuth | kFlagPriv | kFlagReportable;
    m.usm.engineId = FromHex("80001f8880a1b2c3d4e5f60708");
    m.usm.engineBoots = 7;
    m.usm.engineTime = 123456;
    m.usm.userName = "privSha256";
    m.usm.authParameters = Bytes(24, 0);
    m.usm.privParameters = FromHex("0102030405060708");
    m.encryptedPdu = FromHex("deadbeef00112233445566778899");
    return m;
}

}  // namespace

TEST(SnmpV3Codec, NetSnmpDiscoveryRequestDecodesAndEncodesToTheSameBytes) {
    const Bytes wire = FromHex(kDiscovery);
    MessageV3 m;
    std::size_t authOffset = 0;
    ASSERT_EQ(DecodeMessageV3(wire.data(), wire.size(), m, &authOffset), Status::kOk);
    EXPECT_EQ(m.msgId, 0x7bf3ea2d);
    EXPECT_EQ(m.maxSize, 65507);
    EXPECT_EQ(m.flags, kFlagReportable);
    EXPECT_TRUE(m.usm.engineId.empty());
    EXPECT_EQ(m.usm.engineBoots, 0);
    EXPECT_EQ(m.usm.engineTime, 0);
    EXPECT_TRUE(m.usm.userName.empty());
    EXPECT_TRUE(m.usm.authParameters.empty());
    EXPECT_EQ(m.scoped.pdu.type, kTagGetRequest);
    EXPECT_EQ(m.scoped.pdu.requestId, 0x585b9284);
    EXPECT_TRUE(m.scoped.pdu.varbinds.empty());
    int32_t version = 0;
    ASSERT_EQ(PeekVersion(wire.data(), wire.size(), version), Status::kOk);
    EXPECT_EQ(version, kVersion3);
    Bytes again;
    ASSERT_EQ(EncodeMessageV3(m, again, nullptr), Status::kOk);
    EXPECT_EQ(again, wire);
    // The v1/v2c decoder does not take it for one of its own.
    Message old;
    EXPECT_NE(DecodeMessage(wire.data(), wire.size(), old), Status::kOk);
}

TEST(SnmpV3Codec, AuthPrivMessageRoundTripsAndTellsWhereItsMacGoes) {
    const MessageV3 m = AuthPrivMessage();
    Bytes wire = {0xEE};  // the encoder appends
    std::size_t authOffset = 0;
    ASSERT_EQ(EncodeMessageV3(m, wire, &authOffset), Status::kOk);
    ASSERT_LE(authOffset + 24, wire.size());
    for (std::size_t i = 0; i < 24; ++i) wire[authOffset + i] = uint8_t(0xA0 + i);  // the MAC, in place
    MessageV3 back;
    std::size_t decodedOffset = 0;
    ASSERT_EQ(DecodeMessageV3(wire.data() + 1, wire.size() - 1, back, &decodedOffset), Status::kOk);
    EXPECT_EQ(decodedOffset + 1, authOffset);
    EXPECT_EQ(back.msgId, m.msgId);
    EXPECT_EQ(back.flags, m.flags);
    EXPECT_EQ(back.usm.engineId, m.usm.engineId);
    EXPECT_EQ(back.usm.engineBoots, 7);
    EXPECT_EQ(back.usm.engineTime, 123456);
    EXPECT_EQ(back.usm.userName, "privSha256");
    EXPECT_EQ(back.usm.authParameters[0], 0xA0);
    EXPECT_EQ(back.usm.authParameters[23], 0xA0 + 23);
    EXPECT_EQ(back.usm.privParameters, m.usm.privParameters);
    EXPECT_EQ(back.encryptedPdu, m.encryptedPdu);
}

TEST(SnmpV3Codec, ScopedPduRoundTripsReportsIncluded) {
    ScopedPdu scoped;
    scoped.contextEngineId = FromHex("80001f8880a1b2c3d4");
    scoped.pdu.type = kTagReport;
    scoped.pdu.requestId = 99;
    VarBind bind;
    ParseOid("1.3.6.1.6.3.15.1.1.4.0", bind.name);  // usmStatsUnknownEngineIDs
    bind.value = Value::Unsigned(kTagCounter32, 5);
    scoped.pdu.varbinds.push_back(bind);
    Bytes wire;
    ASSERT_EQ(EncodeScopedPdu(scoped, wire), Status::kOk);
    ScopedPdu back;
    ASSERT_EQ(DecodeScopedPdu(wire.data(), wire.size(), back), Status::kOk);
    EXPECT_EQ(back.contextEngineId, scoped.contextEngineId);
    EXPECT_EQ(back.pdu.type, kTagReport);
    ASSERT_EQ(back.pdu.varbinds.size(), 1u);
    EXPECT_EQ(FormatOid(back.pdu.varbinds[0].name), "1.3.6.1.6.3.15.1.1.4.0");
    EXPECT_EQ(back.pdu.varbinds[0].value.unsignedValue, 5u);
    wire.insert(wire.end(), 11, 0);  // decrypted text padded to whole blocks, as pysnmp sends it
    EXPECT_EQ(DecodeScopedPdu(wire.data(), wire.size(), back), Status::kTrailingBytes);
    ScopedPdu padded;
    ASSERT_EQ(DecodeScopedPdu(wire.data(), wire.size(), padded, true), Status::kOk);
    EXPECT_EQ(padded.pdu.requestId, 99);
}

namespace {

struct BadV3 {
    const char* name;
    std::string from;  // a part of kDiscovery ...
    std::string to;    // ... replaced by this
    Status status;
};
void PrintTo(const BadV3& c, std::ostream* out) { *out << c.name; }

class SnmpV3CodecRefuses : public ::testing::TestWithParam<BadV3> {};

}  // namespace

TEST_P(SnmpV3CodecRefuses, MalformedPart) {
    const BadV3& c = GetParam();
    std::string hex = kDiscovery;
    const std::size_t at = hex.find(c.from);
    ASSERT_NE(at, std::string::npos);
    hex.replace(at, c.from.size(), c.to);
    const Bytes wire = FromHex(hex);
    MessageV3 m;
    EXPECT_EQ(DecodeMessageV3(wire.data(), wire.size(), m, nullptr), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    SnmpV3Codec, SnmpV3CodecRefuses,
    ::testing::Values(
        BadV3{"VersionTwoC", "303e020103", "303e020101", Status::kBadValue},
        BadV3{"CommunityModel", "040104020103", "040104020102", Status::kBadValue},
        BadV3{"PrivWithoutAuth", "040104020103", "040106020103", Status::kBadValue},
        BadV3{"FlagsOfTwoBytes", "303e020103301102047bf3ea2d020300ffe3040104",
              "303f020103301202047bf3ea2d020300ffe304020400", Status::kTooLarge},
        BadV3{"MaxSizeBelow484", "303e020103301102047bf3ea2d020300ffe3", "303d020103301002047bf3ea2d02020100",
              Status::kBadValue},
        BadV3{"NegativeBoots", "0410300e0400020100", "0410300e04000201ff", Status::kBadValue},
        BadV3{"SecurityParametersNotASequence", "0410300e", "0410310e", Status::kBadTag},
        BadV3{"TrapInTheScopedPdu", "a00e0204585b9284", "a70e0204585b9284", Status::kBadTag},
        BadV3{"EncryptedWithoutPrivFlag", "3014040004", "0414040004", Status::kBadTag}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnmpV3Codec, EncoderRefusesWhatTheWireCannotCarry) {
    struct Case {
        const char* name;
        void (*spoil)(MessageV3&);
        Status status;
    };
    const Case cases[] = {
        {"EngineIdOf33Bytes", [](MessageV3& m) { m.usm.engineId.assign(33, 1); }, Status::kTooLarge},
        {"UserNameOf33Bytes", [](MessageV3& m) { m.usm.userName.assign(33, 'u'); }, Status::kTooLarge},
        {"NegativeMessageId", [](MessageV3& m) { m.msgId = -1; }, Status::kBadValue},
        {"PrivWithoutAuth", [](MessageV3& m) { m.flags = kFlagPriv; }, Status::kBadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageV3 m = AuthPrivMessage();
        c.spoil(m);
        Bytes out = {1, 2};
        EXPECT_EQ(EncodeMessageV3(m, out, nullptr), c.status);
        EXPECT_EQ(out, (Bytes{1, 2}));
    }
}
