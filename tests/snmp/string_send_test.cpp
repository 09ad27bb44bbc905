// The SNMP string send through XODVNT's export, against the recording SNMP
// double: the calls it makes in order, the record it hands over, each result
// and trace line, and that the value itself never reaches the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dezazura.h"
#include "host_library.h"
#include "page_end_text.h"
#include "recorder.h"
#include "trace_words.h"

using xotest::Client;
using xotest::HostLibrary;
using xotest::PageEndText;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::kSnmpError;
using xotest::kSnmpInfo;
using xotest::kSnmpSevere;
using Entries = std::vector<std::string>;
using Lines = std::vector<TraceLine>;

namespace {

constexpr int32_t kPrimary = 0x51;    // the set context Init hands out first
constexpr int32_t kSecondary = 0x52;
constexpr char kIp[] = "127.0.0.5";
constexpr char kOid[] = "1.3.6.1.4.1.7391.2.1.0";
constexpr char kValue[] = "K3y-Secret-0xA5";

TraceLine Entry(const char* ip, const char* oid) {
    return {kSnmpInfo, std::string("SendSnmpString :: IP[") + ip + "] OID[" + oid + "]\n"};
}
TraceLine ValueLine(int length) {
    return {kSnmpInfo, "SendSnmpString:: [********],Length[" + std::to_string(length) + "]\n"};
}
TraceLine LoadError(int result, const char* ip) {
    return {kSnmpSevere, "SendSKeySettingToDevice:: Snmp Load Error[" + std::to_string(result) +
                             "] To[" + ip + "]\n"};
}

void ExpectSecretKept(const Recorder& recorder, const std::string& value) {
    if (value.size() < 4) return;  // too short to tell apart from other text
    for (const TraceLine& line : recorder.Traces()) {
        EXPECT_EQ(line.text.find(value), std::string::npos) << line;
        EXPECT_EQ(line.format.find(value), std::string::npos) << line.format;
    }
    for (const xorec::Call& dump : recorder.Dumps()) {
        const std::string bytes(reinterpret_cast<const char*>(dump.blob), size_t(dump.blobLength));
        EXPECT_EQ(bytes.find(value), std::string::npos);
    }
}

// A client on the recorded host, its SNMP calls from construction forgotten.
class StringSend : public ::testing::Test {
protected:
    StringSend() : library_("recorded") {
        recorder_.Queue(xorec::kInitContext, {kPrimary, kSecondary});
        client_ = std::make_unique<Client>(library_);
        recorder_.Clear();
    }
    int32_t Send(const char* ip, const char* oid, const char* value) {
        return library_->SnmpStringSend(*client_, ip, oid, value);
    }
    std::vector<xorec::Call> Snmp() const { return recorder_.Calls("snmp"); }

    Recorder recorder_;
    HostLibrary library_;
    std::unique_ptr<Client> client_;
};

struct LoadCase {
    const char* name;
    std::vector<int32_t> loads;  // scripted Load results, in order
    int expectedLoads;
    int32_t result;
    int32_t errorValue;  // the Load error line's value; 0 for no such line
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class StringSendLoads : public StringSend, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(StringSendLoads, OneRepeatOnFailureAndOnlyZeroOrTwoSucceed) {
    const LoadCase& c = GetParam();
    for (int32_t value : c.loads) recorder_.Queue(xorec::kLoad, {value});

    EXPECT_EQ(Send(kIp, kOid, kValue), c.result);

    Entries expected = {"SetAddress", "SetOidMess"};
    for (int i = 0; i < c.expectedLoads; ++i) expected.push_back("Load");
    expected.push_back("OidMessClear");
    EXPECT_EQ(recorder_.Entries("snmp"), expected);
    for (const xorec::Call& call : Snmp()) {
        EXPECT_EQ(call.args[0], kPrimary) << call.entry;
    }
    EXPECT_STREQ(Snmp().at(0).text, kIp);
    EXPECT_EQ(Snmp().at(1).args[1], 1);  // one record

    Lines lines = {Entry(kIp, kOid), ValueLine(int(std::strlen(kValue)))};
    if (c.errorValue != 0) lines.push_back(LoadError(c.errorValue, kIp));
    EXPECT_EQ(recorder_.Traces(), lines);
    ExpectSecretKept(recorder_, kValue);
}

INSTANTIATE_TEST_SUITE_P(
    StringSend, StringSendLoads,
    ::testing::Values(
        LoadCase{"Done", {0}, 1, 1, 0},
        LoadCase{"NoSuchName", {2}, 1, 1, 0},
        LoadCase{"FailedThenDone", {-1, 0}, 2, 1, 0},
        LoadCase{"FailedThenNoSuchName", {-3, 2}, 2, 1, 0},
        LoadCase{"FailedTwice", {-1, -3}, 2, 0, -3},
        LoadCase{"NotWritable", {17}, 1, 0, 17},
        LoadCase{"TooBig", {1}, 1, 0, 1},
        LoadCase{"ReadOnly", {4}, 1, 0, 4},
        LoadCase{"FailedThenWrongType", {-2, 7}, 2, 0, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringSend, RefusedRecordIsClearedWithoutLoad) {
    recorder_.Queue(xorec::kSetOidMess, {0});
    EXPECT_EQ(Send(kIp, kOid, kValue), 0);
    EXPECT_EQ(recorder_.Entries("snmp"), (Entries{"SetAddress", "SetOidMess", "OidMessClear"}));
    EXPECT_EQ(recorder_.Traces(), (Lines{Entry(kIp, kOid),
                                         ValueLine(int(std::strlen(kValue))),
                                         {kSnmpSevere, "SendSnmpSkey:: SetOidMess Error\n"}}));
    ExpectSecretKept(recorder_, kValue);
}

// The record as the SNMP library receives it, byte for byte.
TEST_F(StringSend, RecordCarriesTextsLengthAndTypeOnly) {
    struct Case {
        std::string oid;
        std::string value;
    };
    std::string longOid = "1.3.6.1.4.1.7391";
    while (longOid.size() < 509) longOid += ".1";
    longOid += longOid.size() == 509 ? ".9" : "9";  // 511 characters
    ASSERT_EQ(longOid.size(), 511u);
    const Case cases[] = {
        {kOid, kValue},
        {kOid, ""},
        {longOid, std::string(255, 'v')},
        {kOid, "a"},
    };
    for (const Case& c : cases) {
        recorder_.Clear();
        EXPECT_EQ(Send(kIp, c.oid.c_str(), c.value.c_str()), 1) << c.oid.size() << "/" << c.value.size();
        const auto calls = Snmp();
        ASSERT_EQ(calls.size(), 4u);
        ASSERT_STREQ(calls[1].entry, "SetOidMess");
        ASSERT_EQ(calls[1].blobLength, int32_t(sizeof(OidMess)));
        OidMess expected;
        std::memset(&expected, 0, sizeof(expected));
        std::memcpy(expected.oid, c.oid.c_str(), c.oid.size() + 1);
        std::memcpy(expected.value, c.value.c_str(), c.value.size() + 1);
        expected.valueLength = int32_t(c.value.size());
        expected.valueType = 4;
        EXPECT_EQ(std::memcmp(calls[1].blob, &expected, sizeof(expected)), 0)
            << "oid " << c.oid.size() << " value " << c.value.size();
        EXPECT_EQ(recorder_.Traces(),
                  (Lines{Entry(kIp, c.oid.c_str()), ValueLine(int(c.value.size()))}));
        ExpectSecretKept(recorder_, c.value);
    }
}

struct RefusedCase {
    const char* name;
    const char* ip;
    std::string oid;
    std::string value;
    bool nullOid;
    bool nullValue;
    TraceLine refusal;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class StringSendRefused : public StringSend, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StringSendRefused, BeforeAnySnmpCall) {
    const RefusedCase& c = GetParam();
    const char* oid = c.nullOid ? nullptr : c.oid.c_str();
    const char* value = c.nullValue ? nullptr : c.value.c_str();
    EXPECT_EQ(Send(c.ip, oid, value), 0);
    EXPECT_TRUE(Snmp().empty());
    EXPECT_EQ(recorder_.Traces(),
              (Lines{Entry(c.ip != nullptr ? c.ip : "(null)", oid != nullptr ? oid : "(null)"),
                     c.refusal}));
    ExpectSecretKept(recorder_, c.value);
}

std::string Oid512() {
    std::string oid = "1.3.6.1.4.1.7391";
    while (oid.size() < 512) oid += ".1";
    oid.resize(512);
    if (oid.back() == '.') oid.back() = '2';
    return oid;
}

INSTANTIATE_TEST_SUITE_P(
    StringSend, StringSendRefused,
    ::testing::Values(
        RefusedCase{"Value256",
                    kIp,
                    kOid,
                    std::string(128, 'k') + std::string(128, 'K'),
                    false,
                    false,
                    {kSnmpSevere, "SendSnmpString :: String Length Over[********]\n"}},
        RefusedCase{"Value4000",
                    kIp,
                    kOid,
                    std::string(4000, 's'),
                    false,
                    false,
                    {kSnmpSevere, "SendSnmpString :: String Length Over[********]\n"}},
        RefusedCase{"Oid512",
                    kIp,
                    Oid512(),
                    kValue,
                    false,
                    false,
                    {kSnmpError, "SendSnmpString :: OID Length Over[512]\n"}},
        RefusedCase{
            "NullIp",
            nullptr,
            kOid,
            kValue,
            false,
            false,
            {kSnmpError, "SendSnmpString :: Missing Text IP[none] OID[given] Value[given]\n"}},
        RefusedCase{
            "NullOid",
            kIp,
            "",
            kValue,
            true,
            false,
            {kSnmpError, "SendSnmpString :: Missing Text IP[given] OID[none] Value[given]\n"}},
        RefusedCase{
            "NullValue",
            kIp,
            kOid,
            "",
            false,
            true,
            {kSnmpError, "SendSnmpString :: Missing Text IP[given] OID[given] Value[none]\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The value is checked before the OID: both too long gives the value's line.
TEST_F(StringSend, ValueLengthIsCheckedBeforeOidLength) {
    EXPECT_EQ(Send(kIp, Oid512().c_str(), std::string(300, 'x').c_str()), 0);
    ASSERT_EQ(recorder_.Traces().size(), 2u);
    EXPECT_EQ(recorder_.Traces()[1],
              (TraceLine{kSnmpSevere, "SendSnmpString :: String Length Over[********]\n"}));
    EXPECT_TRUE(Snmp().empty());
}

TEST(StringSendUnbound, NotReadyTracesAndCallsNothing) {
    Recorder recorder;
    HostLibrary library("trace-only");
    Client client(library);
    recorder.Clear();
    EXPECT_EQ(library->SnmpStringSend(client, kIp, kOid, kValue), 0);
    EXPECT_EQ(
        recorder.Traces(),
        (Lines{Entry(kIp, kOid), {kSnmpSevere, "SendSnmpString :: SNMP Initialize Error\n"}}));
    EXPECT_TRUE(recorder.Calls("snmp").empty());
    // Not ready comes before the argument checks.
    recorder.Clear();
    EXPECT_EQ(library->SnmpStringSend(client, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(recorder.Traces(),
              (Lines{Entry("(null)", "(null)"),
                     {kSnmpSevere, "SendSnmpString :: SNMP Initialize Error\n"}}));
}

}  // namespace


// A value or OID without a terminator within its maximum is refused with the
// length-over line, and nothing past the maximum and one is read.
TEST_F(StringSend, UnterminatedTextIsRefusedWithoutReadingPastIt) {
    const PageEndText value(std::string(256, 'v'));
    EXPECT_EQ(Send(kIp, kOid, value.get()), 0);
    EXPECT_TRUE(Snmp().empty());
    EXPECT_EQ(recorder_.Traces(),
              (Lines{Entry(kIp, kOid),
                     {0x00010001, "", "SendSnmpString :: String Length Over[********]\n"}}));

    recorder_.Clear();
    const std::string oid = Oid512();
    const PageEndText unterminatedOid(oid);
    EXPECT_EQ(Send(kIp, unterminatedOid.get(), kValue), 0);
    EXPECT_TRUE(Snmp().empty());
    EXPECT_EQ(recorder_.Traces(),
              (Lines{Entry(kIp, oid.c_str()),
                     {0x00020001, "", "SendSnmpString :: OID Length Over[512]\n"}}));
}
