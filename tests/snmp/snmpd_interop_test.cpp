// DeZaZURA.dll, alone and behind XODVNT's string send, against Debian's
// snmpd on loopback (started by the snmpd fixture). The device's objects are
// served by device_subtree.py, which also writes every accepted set to
// <tests>\snmpd\store\<oid>.value: what arrived is read there, not by SNMP.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "elapsed_time.h"
#include "host_library.h"
#include "recorder.h"
#include "snmp_test_support.h"
#include "trace_words.h"

#ifndef XO_SNMPD_PORT
#error "XO_SNMPD_PORT: the port the snmpd fixture listens on"
#endif

using xotest::MillisecondsSince;
using xotest::SnmpLibrary;
using xotest::SnmpSession;
using xotest::TraceLine;
using xotest::kSnmpInfo;
using xotest::kSnmpSevere;

namespace {

const std::string kAgent = "127.0.0.1:" + std::to_string(XO_SNMPD_PORT);
constexpr char kText1[] = "1.3.6.1.4.1.7391.1.1.0";   // read-write string
constexpr char kText2[] = "1.3.6.1.4.1.7391.1.2.0";   // read-write string
constexpr char kFixed[] = "1.3.6.1.4.1.7391.1.3.0";   // read-only string "fixed"
constexpr char kNumber[] = "1.3.6.1.4.1.7391.1.4.0";  // read-write integer
constexpr char kKeyOid[] = "1.3.6.1.4.1.7391.1.5.0";  // read-write string, for the string send
constexpr char kMissing[] = "1.3.6.1.4.1.7391.9.9.0";

std::string Stored(const char* oid) {
    const std::string path = xotest::ProgramFolder() + "snmpd\\store\\" + oid + ".value";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<no store file " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ValueOf(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), size_t(record.valueLength));
}

// The value at `oid`, read with a get on a context of its own.
OidMess Read(const SnmpLibrary& library, const char* oid, int32_t* load = nullptr) {
    SnmpSession session(library, xotest::kDeviceCommunity, DZ_MODE_GET);
    OidMess record = xotest::GetRecord(oid);
    int32_t got = -100;
    const int32_t result = session.Request(kAgent, record, &got);
    if (load != nullptr) *load = result;
    EXPECT_EQ(result, 0) << oid;
    EXPECT_EQ(got, 0) << oid;
    return record;
}

}  // namespace

TEST(SnmpdInterop, GetReadsStringObject) {
    SnmpLibrary library;
    const OidMess record = Read(library, kFixed);
    EXPECT_EQ(record.valueType, DZ_TYPE_OCTET_STRING);
    EXPECT_EQ(record.valueLength, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.value), "fixed");
}

TEST(SnmpdInterop, SetStringsArriveExactly) {
    const std::string values[] = {
        "plain",
        "with spaces and \"quotes\" \\ too",
        "",
        std::string(255, 'L'),
        std::string("\x00\x01\xFFkey\x7F\x80", 8),
        std::string(256, '\xA5'),
    };
    SnmpLibrary library;
    for (const std::string& value : values) {
        SnmpSession session(library, xotest::kDeviceCommunity, DZ_MODE_SET);
        OidMess record = xotest::SetRecord(kText2, value);
        EXPECT_EQ(session.Request(kAgent, record), 0) << value.size();
        EXPECT_EQ(Stored(kText2), value) << value.size();
        const OidMess back = Read(library, kText2);
        EXPECT_EQ(back.valueType, DZ_TYPE_OCTET_STRING);
        EXPECT_EQ(ValueOf(back), value) << value.size();
    }
}

TEST(SnmpdInterop, SetIntegersArriveExactly) {
    SnmpLibrary library;
    for (int32_t value : {0, -5, 1234567, INT32_MAX, INT32_MIN}) {
        SnmpSession session(library, xotest::kDeviceCommunity, DZ_MODE_SET);
        OidMess record = xotest::IntegerRecord(kNumber, value);
        EXPECT_EQ(session.Request(kAgent, record), 0) << value;
        EXPECT_EQ(Stored(kNumber), std::to_string(value));
        const OidMess back = Read(library, kNumber);
        EXPECT_EQ(back.valueType, DZ_TYPE_INTEGER);
        EXPECT_EQ(back.valueLength, value);
    }
}

// Load's result for what snmpd answers, in each SNMP version.
TEST(SnmpdInterop, AgentAnswersBecomeLoadResults) {
    const std::vector<xotest::LoadCase> cases = {
        {false, DZ_MODE_GET, xotest::GetRecord(kMissing), 2},             // noSuchInstance
        {true, DZ_MODE_GET, xotest::GetRecord(kMissing), 2},              // noSuchName
        {false, DZ_MODE_GET, xotest::GetRecord("1.3.6.1.2.1.1.3.0"), 2},  // outside the view: noSuchObject
        {false, DZ_MODE_SET, xotest::SetRecord(kFixed, "x"), 17},         // notWritable
        {false, DZ_MODE_SET, xotest::SetRecord(kNumber, "x"), 7},         // wrongType
        {false, DZ_MODE_SET, xotest::IntegerRecord(kText1, 3), 7},
        {true, DZ_MODE_SET, xotest::SetRecord(kFixed, "x"), 2},           // v1 reads it as noSuchName
    };
    SnmpLibrary library;
    xotest::ExpectLoadResults(library, kAgent, cases);
    EXPECT_EQ(Stored(kFixed), "fixed");
}

TEST(SnmpdInterop, WrongCommunityIsNeverAnswered) {
    SnmpLibrary library;
    for (int32_t mode : {DZ_MODE_GET, DZ_MODE_SET}) {
        SnmpSession session(library, "not-the-community", mode);
        OidMess record = mode == DZ_MODE_GET ? xotest::GetRecord(kText1) : xotest::SetRecord(kText1, "x");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.Request(kAgent, record), DZ_LOAD_TIMEOUT);
        const long long elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, 550);  // three waits of 200 ms
        EXPECT_LT(elapsed, 3000);
    }
    EXPECT_NE(Stored(kText1), "x");
}

// XODVNT's export, with the real DeZaZURA.dll and the recording trace.
class SnmpdStringSend : public ::testing::Test {
protected:
    SnmpdStringSend() : library_("real-snmp"), client_(library_) { recorder_.Clear(); }
    int32_t Send(const std::string& ip, const char* oid, const std::string& value) {
        return library_->SnmpStringSend(client_, ip.c_str(), oid, value.c_str());
    }
    void ExpectTraces(const std::string& ip, const char* oid, const std::string& value,
                      const std::vector<TraceLine>& after) {
        std::vector<TraceLine> lines = {
            {kSnmpInfo, "SendSnmpString :: IP[" + ip + "] OID[" + oid + "]\n"},
            {kSnmpInfo,
             "SendSnmpString:: [********],Length[" + std::to_string(value.size()) + "]\n"}};
        lines.insert(lines.end(), after.begin(), after.end());
        EXPECT_EQ(recorder_.Traces(), lines);
        for (const TraceLine& line : recorder_.Traces()) {
            if (!value.empty()) {
                EXPECT_EQ(line.text.find(value), std::string::npos) << line;
            }
        }
    }

    xotest::Recorder recorder_;
    xotest::HostLibrary library_;
    xotest::Client client_;
};

TEST_F(SnmpdStringSend, ValueArrivesAtTheDevice) {
    for (const std::string& value : {std::string("K3y:A5-5A-0F"), std::string(255, 'k'), std::string("")}) {
        recorder_.Clear();
        EXPECT_EQ(Send(kAgent, kKeyOid, value), 1) << value.size();
        EXPECT_EQ(Stored(kKeyOid), value);
        ExpectTraces(kAgent, kKeyOid, value, {});
    }
}

TEST_F(SnmpdStringSend, DeviceRefusalIsAFailure) {
    for (const char* oid : {kFixed, kNumber}) {
        recorder_.Clear();
        const int32_t status = std::strcmp(oid, kFixed) == 0 ? 17 : 7;  // notWritable, wrongType
        EXPECT_EQ(Send(kAgent, oid, "Secret-Value"), 0) << oid;
        ExpectTraces(kAgent, oid, "Secret-Value",
                     {{kSnmpSevere, "SendSKeySettingToDevice:: Snmp Load Error[" +
                                        std::to_string(status) + "] To[" + kAgent + "]\n"}});
    }
    EXPECT_EQ(Stored(kFixed), "fixed");
}

TEST_F(SnmpdStringSend, SilentDeviceFailsAfterOneRepeat) {
    const std::string silent = "127.0.0.1:" + std::to_string(XO_SNMPD_PORT + 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(silent, kKeyOid, "Secret-Value"), 0);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 1100);  // two Loads of three 200 ms waits
    EXPECT_LT(elapsed, 5000);
    ExpectTraces(
        silent, kKeyOid, "Secret-Value",
        {{kSnmpSevere, "SendSKeySettingToDevice:: Snmp Load Error[-1] To[" + silent + "]\n"}});
}
