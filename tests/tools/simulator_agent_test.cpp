// DeZaZURA.dll and XODVNT's string send against the device simulator's SNMP
// agent (devsim.exe --snmp), each test on a port of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "host_library.h"
#include "recorder.h"
#include "simulator_process.h"
#include "snmp_test_support.h"

using xotest::SimulatorProcess;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

constexpr char kText[] = "1.3.6.1.4.1.7391.1.1.0";
constexpr char kFixed[] = "1.3.6.1.4.1.7391.1.3.0";
constexpr char kNumber[] = "1.3.6.1.4.1.7391.1.4.0";
constexpr char kMissing[] = "1.3.6.1.4.1.7391.9.9.0";

std::string Agent(int port) { return "127.0.0.1:" + std::to_string(port); }

std::string ValueOf(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), size_t(record.valueLength));
}

}  // namespace

TEST(SnmpSimulator, DeZaZURASetsAndReadsBack) {
    const std::string agent = Agent(16181);
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity);
    SnmpLibrary library;
    SnmpSession setter(library, xotest::kDeviceCommunity, DZ_MODE_SET);
    SnmpSession getter(library, xotest::kDeviceCommunity, DZ_MODE_GET);

    const std::string value("key\0\x01\xFE", 6);
    OidMess set = xotest::SetRecord(kText, value);
    EXPECT_EQ(setter.Request(agent, set), 0);
    OidMess get = xotest::GetRecord(kText);
    int32_t got = -100;
    EXPECT_EQ(getter.Request(agent, get, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(get.valueType, DZ_TYPE_OCTET_STRING);
    EXPECT_EQ(ValueOf(get), value);

    OidMess number = xotest::IntegerRecord(kNumber, -99);
    EXPECT_EQ(setter.Request(agent, number), 0);
    OidMess readNumber = xotest::GetRecord(kNumber);
    EXPECT_EQ(getter.Request(agent, readNumber, &got), 0);
    EXPECT_EQ(readNumber.valueType, DZ_TYPE_INTEGER);
    EXPECT_EQ(readNumber.valueLength, -99);
}

TEST(SnmpSimulator, DeZaZURACarriesSeveralRecordsInOneRequest) {
    const std::string agent = Agent(16182);
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity);
    SnmpLibrary library;
    SnmpSession setter(library, xotest::kDeviceCommunity, DZ_MODE_SET);
    SnmpSession getter(library, xotest::kDeviceCommunity, DZ_MODE_GET);
    OidMess sets[2] = {xotest::SetRecord(kText, "first"), xotest::IntegerRecord(kNumber, 7)};
    library.SetAddress(agent.c_str(), setter.context());
    ASSERT_NE(library.SetOidMess(sets, 2, setter.context()), 0);
    EXPECT_EQ(library.Load(setter.context()), 0);
    library.OidMessClear(setter.context());

    OidMess gets[2] = {xotest::GetRecord(kNumber), xotest::GetRecord(kText)};
    library.SetAddress(agent.c_str(), getter.context());
    ASSERT_NE(library.SetOidMess(gets, 2, getter.context()), 0);
    EXPECT_EQ(library.Load(getter.context()), 0);
    EXPECT_EQ(library.GetValueEx(0, &gets[0], getter.context()), 0);
    EXPECT_EQ(library.GetValueEx(1, &gets[1], getter.context()), 0);
    library.OidMessClear(getter.context());
    EXPECT_EQ(gets[0].valueLength, 7);
    EXPECT_EQ(ValueOf(gets[1]), "first");
}

TEST(SnmpSimulator, DeZaZURAResultsForRefusalsInBothVersions) {
    const std::string agent = Agent(16183);
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity);
    const std::vector<xotest::LoadCase> cases = {
        {false, DZ_MODE_GET, xotest::GetRecord(kMissing), 2},  // noSuchObject
        {true, DZ_MODE_GET, xotest::GetRecord(kMissing), 2},   // noSuchName
        {false, DZ_MODE_SET, xotest::SetRecord(kFixed, "x"), 17},
        {true, DZ_MODE_SET, xotest::SetRecord(kFixed, "x"), 2},
        {false, DZ_MODE_SET, xotest::SetRecord(kNumber, "x"), 7},
        {true, DZ_MODE_SET, xotest::SetRecord(kNumber, "x"), 3},  // badValue
        {false, DZ_MODE_SET, xotest::SetRecord("1.3.6.1.2.1.1.5.0", "x"), 17},
    };
    SnmpLibrary library;
    xotest::ExpectLoadResults(library, agent, cases);
}

TEST(SnmpSimulator, AgentAnswersItsCommunityOnly) {
    const std::string agent = Agent(16184);
    SimulatorProcess sim("--snmp " + agent + " community=other-one");
    SnmpLibrary library;
    SnmpSession wrong(library, xotest::kDeviceCommunity, DZ_MODE_GET, 0, 200);
    OidMess record = xotest::GetRecord(kFixed);
    EXPECT_EQ(wrong.Request(agent, record), DZ_LOAD_TIMEOUT);
    SnmpSession right(library, "other-one", DZ_MODE_GET, 0, 1000);
    int32_t got = -100;
    EXPECT_EQ(right.Request(agent, record, &got), 0);
    EXPECT_EQ(ValueOf(record), "fixed");
}

TEST(SnmpSimulator, StringSendThroughXodvnt) {
    const std::string agent = Agent(16185);
    SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity);
    xotest::Recorder recorder;
    xotest::HostLibrary host("real-snmp");
    xotest::Client client(host);
    EXPECT_EQ(host->SnmpStringSend(client, agent.c_str(), kText, "Key-A5A5"), 1);
    EXPECT_EQ(host->SnmpStringSend(client, agent.c_str(), kFixed, "Key-A5A5"), 0);
    const auto traces = recorder.TraceTexts();
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(), "SendSKeySettingToDevice:: Snmp Load Error[17] To[" + agent + "]\n");
    for (const std::string& line : traces) EXPECT_EQ(line.find("Key-A5A5"), std::string::npos) << line;

    SnmpLibrary library;
    SnmpSession getter(library, xotest::kDeviceCommunity, DZ_MODE_GET);
    OidMess record = xotest::GetRecord(kText);
    int32_t got = -100;
    EXPECT_EQ(getter.Request(agent, record, &got), 0);
    EXPECT_EQ(ValueOf(record), "Key-A5A5");
}
