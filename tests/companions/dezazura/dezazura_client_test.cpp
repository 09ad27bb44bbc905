// DeZaZURA.dll against an agent scripted in the test: what goes on the wire,
// which datagrams count as the answer, retries and time limits, how answers
// land in the caller's record, and the life of contexts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <set>
#include <thread>

#include "elapsed_time.h"
#include "snmp_test_support.h"

using namespace snmpcodec;
using xotest::MillisecondsSince;
using xotest::ScriptedAgent;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

constexpr char kOid[] = "1.3.6.1.4.1.7391.1.1.0";

Oid O(const char* text) {
    Oid oid;
    ParseOid(text, oid);
    return oid;
}

ScriptedAgent::Handler Answering(std::vector<Value> values, int32_t errorStatus = 0) {
    return [values, errorStatus](ScriptedAgent& agent, const Message& request, const sockaddr_in& from) {
        agent.Reply(from, xotest::ResponseTo(request, values, errorStatus));
    };
}

// A port on loopback where nothing listens (bound, read, closed).
std::string SilentAddress() {
    ScriptedAgent agent(nullptr);
    return agent.address();
}

}  // namespace

// The first test in its own process: nothing else has started Winsock.
TEST(DeZaZURA, StartsAndCleansUpWindowsSocketsItself) {
    ASSERT_FALSE(xotest::WinsockStarted());
    SnmpLibrary library;
    {
        SnmpSession session(library, "copperly", DZ_MODE_GET, 0, 50);
        EXPECT_TRUE(xotest::WinsockStarted());
        OidMess record = xotest::GetRecord(kOid);
        EXPECT_EQ(session.Request("127.0.0.1:9", record), DZ_LOAD_TIMEOUT);  // not DZ_LOAD_SOCKET
    }
    EXPECT_FALSE(xotest::WinsockStarted());
}

struct RecordCase {
    const char* name;
    int32_t mode;
    OidMess record;
    int32_t accepted;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURARecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DeZaZURARecords, SetOidMessTakesOnlyWhatTheRequestCanCarry) {
    const RecordCase& c = GetParam();
    SnmpLibrary library;
    SnmpSession session(library, "copperly", c.mode);
    OidMess record = c.record;
    EXPECT_EQ(library.SetOidMess(&record, 1, session.context()) != 0, c.accepted != 0);
    if (!c.accepted) {
        // Nothing is prepared: a Load does not send the refused record.
        library.SetAddress("127.0.0.1:9", session.context());
        EXPECT_EQ(library.Load(session.context()), DZ_LOAD_NOT_PREPARED);
    }
}

OidMess WithLength(OidMess record, int32_t length) {
    record.valueLength = length;
    return record;
}
OidMess WithType(OidMess record, int32_t type) {
    record.valueType = type;
    return record;
}
OidMess Unterminated() {
    OidMess record = xotest::SetRecord("", "v");
    std::memset(record.oid, '1', sizeof(record.oid));
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    DeZaZURA, DeZaZURARecords,
    ::testing::Values(
        RecordCase{"SetString", DZ_MODE_SET, xotest::SetRecord(kOid, "value"), 1},
        RecordCase{"SetEmptyString", DZ_MODE_SET, xotest::SetRecord(kOid, ""), 1},
        RecordCase{"Set256Bytes", DZ_MODE_SET, xotest::SetRecord(kOid, std::string(256, 'a')), 1},
        RecordCase{"Set257Bytes", DZ_MODE_SET, WithLength(xotest::SetRecord(kOid, ""), 257), 0},
        RecordCase{"SetNegativeLength", DZ_MODE_SET, WithLength(xotest::SetRecord(kOid, ""), -1), 0},
        RecordCase{"SetInteger", DZ_MODE_SET, xotest::IntegerRecord(kOid, -5), 1},
        RecordCase{"SetNull", DZ_MODE_SET, xotest::GetRecord(kOid), 0},
        RecordCase{"SetObjectIdType", DZ_MODE_SET, WithType(xotest::SetRecord(kOid, "1.3"), 6), 0},
        RecordCase{"SetTypeZero", DZ_MODE_SET, WithType(xotest::SetRecord(kOid, "x"), 0), 0},
        RecordCase{"GetNull", DZ_MODE_GET, xotest::GetRecord(kOid), 1},
        RecordCase{"GetOctetStringType", DZ_MODE_GET, xotest::SetRecord(kOid, ""), 1},
        RecordCase{"GetUnknownType", DZ_MODE_GET, WithType(xotest::GetRecord(kOid), 0x41), 0},
        RecordCase{"EmptyOid", DZ_MODE_SET, xotest::SetRecord("", "v"), 0},
        RecordCase{"OidWithLetters", DZ_MODE_SET, xotest::SetRecord("1.3.6.x", "v"), 0},
        RecordCase{"OidEmptyArc", DZ_MODE_GET, xotest::GetRecord("1.3..6"), 0},
        RecordCase{"OidFirstArcThree", DZ_MODE_GET, xotest::GetRecord("3.1"), 0},
        RecordCase{"OidWithSpace", DZ_MODE_GET, xotest::GetRecord("1.3.6 "), 0},
        RecordCase{"OidFillsItsField", DZ_MODE_SET, Unterminated(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeZaZURA, SetOidMessRefusesNoRecordsAndBadContexts) {
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_SET);
    OidMess record = xotest::SetRecord(kOid, "v");
    EXPECT_EQ(library.SetOidMess(nullptr, 1, session.context()), 0);
    EXPECT_EQ(library.SetOidMess(&record, 0, session.context()), 0);
    EXPECT_EQ(library.SetOidMess(&record, -1, session.context()), 0);
    EXPECT_EQ(library.SetOidMess(&record, 1, 0), 0);
    EXPECT_EQ(library.SetOidMess(&record, 1, session.context() ^ 0x100), 0);  // other generation
    EXPECT_NE(library.SetOidMess(&record, 1, session.context()), 0);
}

struct WireCase {
    const char* name;
    const char* versionSetting;  // DEZAZURA_SNMP_VERSION at Init, null for none
    bool version1;
    int32_t mode;
    OidMess record;
    uint8_t pduType;
    Value sent;
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURAWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(DeZaZURAWire, RequestCarriesVersionCommunityAndValue) {
    const WireCase& c = GetParam();
    ::SetEnvironmentVariableA("DEZAZURA_SNMP_VERSION", c.versionSetting);
    ScriptedAgent agent(Answering({}));
    SnmpLibrary library;
    SnmpSession session(library, "c0mmunity", c.mode);
    ::SetEnvironmentVariableA("DEZAZURA_SNMP_VERSION", nullptr);  // read at Init only
    OidMess record = c.record;
    EXPECT_EQ(session.Request(agent.address(), record), 0);
    EXPECT_EQ(session.Request(agent.address(), record), 0);

    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Message& m : requests) {
        EXPECT_EQ(m.version, c.version1 ? kVersion1 : kVersion2c);
        EXPECT_EQ(m.community, "c0mmunity");
        EXPECT_EQ(m.pdu.type, c.pduType);
        EXPECT_GT(m.pdu.requestId, 0);
        EXPECT_EQ(m.pdu.errorStatus, 0);
        EXPECT_EQ(m.pdu.errorIndex, 0);
        ASSERT_EQ(m.pdu.varbinds.size(), 1u);
        EXPECT_EQ(FormatOid(m.pdu.varbinds[0].name), kOid);
        EXPECT_EQ(m.pdu.varbinds[0].value.tag, c.sent.tag);
        EXPECT_EQ(m.pdu.varbinds[0].value.bytes, c.sent.bytes);
        EXPECT_EQ(m.pdu.varbinds[0].value.integer, c.sent.integer);
    }
    EXPECT_NE(requests[0].pdu.requestId, requests[1].pdu.requestId);
}

INSTANTIATE_TEST_SUITE_P(
    DeZaZURA, DeZaZURAWire,
    ::testing::Values(
        WireCase{"SetStringV2c", nullptr, false, DZ_MODE_SET, xotest::SetRecord(kOid, std::string("k\0y\xFF", 4)),
                 kTagSetRequest, Value::OctetString(std::string("k\0y\xFF", 4))},
        WireCase{"SetEmptyV2c", "2c", false, DZ_MODE_SET, xotest::SetRecord(kOid, ""), kTagSetRequest,
                 Value::OctetString("")},
        WireCase{"Set256BytesV2c", "2", false, DZ_MODE_SET, xotest::SetRecord(kOid, std::string(256, 'z')),
                 kTagSetRequest, Value::OctetString(std::string(256, 'z'))},
        WireCase{"SetIntegerV1", "1", true, DZ_MODE_SET, xotest::IntegerRecord(kOid, -300), kTagSetRequest,
                 Value::Integer(-300)},
        WireCase{"GetV2c", "10", false, DZ_MODE_GET, xotest::GetRecord(kOid), kTagGetRequest, Value::Null()},
        // A get sends NULL whatever the record holds.
        WireCase{"GetV1", "1", true, DZ_MODE_GET, xotest::SetRecord(kOid, "ignored"), kTagGetRequest,
                 Value::Null()}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    Value answered;
    int32_t errorStatus;
    int32_t load;           // Load's result
    int32_t getValue;       // GetValueEx's result
    int32_t valueType;
    int32_t valueLength;
    std::string valueBytes;  // the record's value field, up to the first unset byte
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURAAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DeZaZURAAnswers, LoadResultAndRecordFromTheAnswer) {
    const AnswerCase& c = GetParam();
    ScriptedAgent agent(Answering({c.answered}, c.errorStatus));
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET);
    OidMess record = xotest::GetRecord(kOid);
    std::memset(record.value, 0xEE, sizeof(record.value));  // stale bytes must go
    library.SetAddress(agent.address().c_str(), session.context());
    ASSERT_NE(library.SetOidMess(&record, 1, session.context()), 0);
    EXPECT_EQ(library.Load(session.context()), c.load);
    // The value goes into the very record given to SetOidMess.
    EXPECT_EQ(library.GetValueEx(0, &record, session.context()), c.getValue);
    EXPECT_STREQ(record.oid, kOid);
    EXPECT_EQ(record.valueType, c.valueType);
    EXPECT_EQ(record.valueLength, c.valueLength);
    std::string expected = c.valueBytes;
    expected.resize(sizeof(record.value), '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.value), sizeof(record.value)), expected);
    library.OidMessClear(session.context());
    EXPECT_EQ(library.GetValueEx(0, &record, session.context()), DZ_LOAD_NOT_PREPARED);
}

const uint8_t kAddress[4] = {192, 0, 2, 10};

INSTANTIATE_TEST_SUITE_P(
    DeZaZURA, DeZaZURAAnswers,
    ::testing::Values(
        AnswerCase{"OctetString", Value::OctetString(std::string("ab\0c", 4)), 0, 0, 0, 4, 4,
                   std::string("ab\0c", 4)},
        AnswerCase{"OctetString256", Value::OctetString(std::string(256, 'q')), 0, 0, 0, 4, 256,
                   std::string(256, 'q')},
        AnswerCase{"OctetStringTooLong", Value::OctetString(std::string(300, 'r')), 0, 0,
                   DZ_LOAD_MALFORMED, 4, 256, std::string(256, 'r')},
        AnswerCase{"Integer", Value::Integer(-7), 0, 0, 0, 2, -7, ""},
        AnswerCase{"Counter32", Value::Unsigned(kTagCounter32, 0xFFFFFFFFu), 0, 0, 0, 0x41, -1, ""},
        AnswerCase{"Gauge32", Value::Unsigned(kTagGauge32, 1000), 0, 0, 0, 0x42, 1000, ""},
        AnswerCase{"TimeTicks", Value::Unsigned(kTagTimeTicks, 123456), 0, 0, 0, 0x43, 123456, ""},
        AnswerCase{"Counter64", Value::Unsigned(kTagCounter64, 0x0102030405060708ull), 0, 0, 0, 0x46, 8,
                   "\x01\x02\x03\x04\x05\x06\x07\x08"},
        AnswerCase{"IpAddress", Value::IpAddress(kAddress), 0, 0, 0, 0x40, 4, std::string("\xC0\x00\x02\x0A", 4)},
        AnswerCase{"ObjectId", Value::ObjectId(O("1.3.6.1.4.1.7391")), 0, 0, 0, 6, 16, "1.3.6.1.4.1.7391"},
        AnswerCase{"NoSuchObject", Value::Exception(kTagNoSuchObject), 0, 2, 0, 0x80, 0, ""},
        AnswerCase{"NoSuchInstance", Value::Exception(kTagNoSuchInstance), 0, 2, 0, 0x81, 0, ""},
        AnswerCase{"EndOfMibView", Value::Exception(kTagEndOfMibView), 0, 2, 0, 0x82, 0, ""},
        AnswerCase{"NoSuchNameV1", Value::Null(), kNoSuchName, 2, 0, 5, 0, ""},
        AnswerCase{"NotWritable", Value::Null(), kNotWritable, 17, 0, 5, 0, ""},
        AnswerCase{"NegativeStatus", Value::Null(), -9, DZ_LOAD_MALFORMED, 0, 5, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the agent's Response, from its address and port, with the request's
// version and request-id, is the answer; everything else is waited past.
TEST(DeZaZURA, IgnoresEverythingButTheAnswerFromTheAgent) {
    ScriptedAgent agent([](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        a.SendFromElsewhere(from, [&] {
            std::vector<uint8_t> b;
            EncodeMessage(xotest::ResponseTo(request, {Value::OctetString("other port")}), b);
            return b;
        }());
        Message wrongId = xotest::ResponseTo(request, {Value::OctetString("other id")});
        wrongId.pdu.requestId ^= 0x10;
        a.Reply(from, wrongId);
        Message wrongVersion = xotest::ResponseTo(request, {Value::OctetString("other version")});
        wrongVersion.version = kVersion1;
        a.Reply(from, wrongVersion);
        Message notResponse = xotest::ResponseTo(request, {Value::OctetString("a request")});
        notResponse.pdu.type = kTagGetRequest;
        a.Reply(from, notResponse);
        a.Send(from, {0x30, 0x03, 0x02, 0x01});  // cut short
        a.Send(from, {});                         // empty datagram
        Sleep(30);
        a.Reply(from, xotest::ResponseTo(request, {Value::OctetString("the answer")}));
    });
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET, 2, 500);
    OidMess record = xotest::GetRecord(kOid);
    int32_t got = -100;
    EXPECT_EQ(session.Request(agent.address(), record, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.value), size_t(record.valueLength)), "the answer");
    EXPECT_EQ(agent.requests().size(), 1u);  // answered within the first wait: no retry
}

TEST(DeZaZURA, RetriesWithTheSameRequestAfterEachWait) {
    struct Case {
        int32_t retries;
        int answerOn;  // the request the agent answers (1 = first)
        int32_t load;
        std::size_t requests;
    };
    const Case cases[] = {{2, 3, 0, 3}, {2, 4, DZ_LOAD_TIMEOUT, 3}, {0, 1, 0, 1}, {0, 2, DZ_LOAD_TIMEOUT, 1},
                          {1, 2, 0, 2}};
    SnmpLibrary library;
    for (const Case& c : cases) {
        int seen = 0;
        ScriptedAgent agent([&seen, c](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
            if (++seen == c.answerOn) a.Reply(from, xotest::ResponseTo(request));
        });
        SnmpSession session(library, "copperly", DZ_MODE_SET, c.retries, 100);
        OidMess record = xotest::SetRecord(kOid, "v");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.Request(agent.address(), record), c.load) << c.retries << "/" << c.answerOn;
        const long long elapsed = MillisecondsSince(start);
        Sleep(50);
        const auto requests = agent.requests();
        ASSERT_EQ(requests.size(), c.requests) << c.retries << "/" << c.answerOn;
        for (const Message& m : requests) EXPECT_EQ(m.pdu.requestId, requests[0].pdu.requestId);
        if (c.load == DZ_LOAD_TIMEOUT) {
            EXPECT_GE(elapsed, 90LL * (c.retries + 1));
            EXPECT_LT(elapsed, 100LL * (c.retries + 1) + 1500);
        }
    }
}

TEST(DeZaZURA, OnlyUndecodableAnswersGiveMalformed) {
    ScriptedAgent agent([](ScriptedAgent& a, const Message&, const sockaddr_in& from) {
        a.Send(from, {0x30, 0x80, 0x00, 0x00});  // indefinite length
    });
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET, 1, 100);
    OidMess record = xotest::GetRecord(kOid);
    EXPECT_EQ(session.Request(agent.address(), record), DZ_LOAD_MALFORMED);
    EXPECT_EQ(agent.requests().size(), 2u);
}

TEST(DeZaZURA, AnswerNamingOtherObjectsIsMalformed) {
    ScriptedAgent agent([](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        Message answer = xotest::ResponseTo(request, {Value::Integer(1)});
        answer.pdu.varbinds[0].name = O("1.3.6.1.4.1.7391.9");
        a.Reply(from, answer);
    });
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET, 0, 200);
    OidMess record = xotest::GetRecord(kOid);
    EXPECT_EQ(session.Request(agent.address(), record), DZ_LOAD_MALFORMED);
}

TEST(DeZaZURA, NoAgentTimesOutWithinTheRetries) {
    const std::string silent = SilentAddress();
    SnmpLibrary library;
    for (const char* address : {silent.c_str(), "127.0.0.77:161"}) {
        SnmpSession session(library, "copperly", DZ_MODE_GET, 2, 200);
        OidMess record = xotest::GetRecord(kOid);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.Request(address, record), DZ_LOAD_TIMEOUT) << address;
        const long long elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, 550) << address;
        EXPECT_LT(elapsed, 3000) << address;
    }
}

TEST(DeZaZURA, AddressTextIsCheckedAndABadOneForgetsTheLastAgent) {
    ScriptedAgent agent(Answering({}));
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_SET, 0, 100);
    const char* bad[] = {"", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "256.0.0.1", "127.0.0",
                         "127.0.0.1.1", "localhost", "127.0.0.1:16x", " 127.0.0.1", "127.0.0.1:161 "};
    for (const char* text : bad) {
        EXPECT_EQ(library.SetAddress(agent.address().c_str(), session.context()), 1);
        EXPECT_EQ(library.SetAddress(text, session.context()), 0) << "\"" << text << "\"";
        OidMess record = xotest::SetRecord(kOid, "v");
        ASSERT_NE(library.SetOidMess(&record, 1, session.context()), 0);
        EXPECT_EQ(library.Load(session.context()), DZ_LOAD_NOT_PREPARED) << "\"" << text << "\"";
        library.OidMessClear(session.context());
    }
    EXPECT_EQ(library.SetAddress(nullptr, session.context()), 0);
    EXPECT_TRUE(agent.requests().empty());
    OidMess record = xotest::SetRecord(kOid, "v");
    EXPECT_EQ(session.Request(agent.address(), record), 0);
}

TEST(DeZaZURA, ContextsAreIndependentAndEndAtQuit) {
    SnmpLibrary library;
    SnmpContext none = 0;
    EXPECT_EQ(library.Init("copperly", 1, 2, 200, &none), 0);  // neither get nor set
    EXPECT_EQ(library.Init(nullptr, DZ_MODE_GET, 2, 200, &none), 0);
    EXPECT_EQ(library.Init(std::string(256, 'c').c_str(), DZ_MODE_GET, 2, 200, &none), 0);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(library.Init("copperly", DZ_MODE_GET, 2, 200, nullptr), 0);

    ScriptedAgent agent(Answering({Value::OctetString("seen")}));
    SnmpContext a = 0, b = 0;
    ASSERT_EQ(library.Init("copperly", DZ_MODE_GET, 2, 200, &a), 1);
    ASSERT_EQ(library.Init("copperly", DZ_MODE_GET, 2, 200, &b), 1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);

    // a request prepared on a is not b's
    OidMess record = xotest::GetRecord(kOid);
    library.SetAddress(agent.address().c_str(), a);
    library.SetAddress(agent.address().c_str(), b);
    ASSERT_NE(library.SetOidMess(&record, 1, a), 0);
    EXPECT_EQ(library.Load(b), DZ_LOAD_NOT_PREPARED);
    EXPECT_EQ(library.GetValueEx(0, &record, a), DZ_LOAD_NOT_PREPARED);  // nothing loaded yet
    EXPECT_EQ(library.Load(a), 0);
    EXPECT_EQ(library.GetValueEx(1, &record, a), DZ_LOAD_NOT_PREPARED);  // one value only
    EXPECT_EQ(library.GetValueEx(0, &record, a), 0);
    EXPECT_EQ(library.GetValueEx(0, &record, b), DZ_LOAD_NOT_PREPARED);

    EXPECT_EQ(library.Quit(a), 1);
    EXPECT_EQ(library.Quit(a), 0);
    EXPECT_EQ(library.Load(a), DZ_LOAD_NOT_PREPARED);
    EXPECT_EQ(library.GetValueEx(0, &record, a), DZ_LOAD_NOT_PREPARED);
    EXPECT_EQ(library.SetAddress(agent.address().c_str(), a), 0);

    // A new context may take a's slot, but never a's handle.
    SnmpContext c = 0;
    ASSERT_EQ(library.Init("copperly", DZ_MODE_SET, 2, 200, &c), 1);
    EXPECT_NE(c, a);
    EXPECT_EQ(library.Load(a), DZ_LOAD_NOT_PREPARED);
    EXPECT_EQ(library.Quit(b), 1);
    EXPECT_EQ(library.Quit(c), 1);
    EXPECT_EQ(library.Quit(0), 0);
}

// A site keeps one client object per device, hundreds of them: the table
// grows past its first block of 64 and its slots are reused after Quit,
// each reuse with a handle of its own.
TEST(DeZaZURA, ContextTableHasRoomForManyClientsAndReusesIt) {
    SnmpLibrary library;
    std::set<SnmpContext> seen;
    for (int round = 0; round < 3; ++round) {
        std::vector<SnmpContext> contexts;
        for (int i = 0; i < 1000; ++i) {
            SnmpContext c = 0;
            ASSERT_EQ(library.Init("copperly", DZ_MODE_GET, 2, 200, &c), 1) << round << "/" << i;
            ASSERT_TRUE(seen.insert(c).second) << "handle given twice: " << c;
            contexts.push_back(c);
        }
        for (SnmpContext c : contexts) EXPECT_EQ(library.Quit(c), 1);
        for (SnmpContext c : contexts) EXPECT_EQ(library.Quit(c), 0) << "stale handle " << c;
    }
    EXPECT_FALSE(xotest::WinsockStarted());  // every Init's start was cleaned up
}

// Two contexts on two threads: each agent answers only once the other agent
// has its request, so a library that ran one Load after the other would
// time out on both.
TEST(DeZaZURA, TwoThreadsLoadAtTheSameTime) {
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    auto handler = [&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(hold, std::chrono::seconds(3), [&] { return arrived >= 2; })) {
            a.Reply(from, xotest::ResponseTo(request, {Value::Integer(arrived)}));
        }
    };
    ScriptedAgent first(handler), second(handler);
    SnmpLibrary library;
    SnmpSession one(library, "copperly", DZ_MODE_GET, 0, 2000);
    SnmpSession two(library, "copperly", DZ_MODE_GET, 0, 2000);
    int32_t results[2] = {-100, -100};
    OidMess records[2] = {xotest::GetRecord(kOid), xotest::GetRecord(kOid)};
    std::thread a([&] { results[0] = one.Request(first.address(), records[0]); });
    std::thread b([&] { results[1] = two.Request(second.address(), records[1]); });
    a.join();
    b.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
}

// The library keeps the caller's records, not a copy: Load reads them as they
// are then, and refuses to send one that no longer fits.
TEST(DeZaZURA, LoadReadsTheCallersRecordsWhenItRuns) {
    ScriptedAgent agent(Answering({}));
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_SET, 0, 500);
    OidMess record = xotest::SetRecord(kOid, "before");
    library.SetAddress(agent.address().c_str(), session.context());
    ASSERT_NE(library.SetOidMess(&record, 1, session.context()), 0);
    std::memcpy(record.value, "after!", 6);
    EXPECT_EQ(library.Load(session.context()), 0);
    record.valueLength = 257;
    EXPECT_EQ(library.Load(session.context()), DZ_LOAD_NOT_PREPARED);
    library.OidMessClear(session.context());

    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].pdu.varbinds.at(0).value.bytes, (std::vector<uint8_t>{'a', 'f', 't', 'e', 'r', '!'}));
}

namespace {

// When request `onRequest` (1 = the first attempt) arrives, the agent answers
// the attempts named in `replies`, in that order: a get's answer carries
// "#n", the attempt's number; a set's carries the status given for it.
struct RetryCase {
    const char* name;
    int32_t mode;
    int onRequest;
    std::vector<int> replies;
    std::vector<int32_t> statuses;  // a set's error-status for each reply
    int32_t load;
    const char* value;  // what a get reads
    std::size_t requests;
};
void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURARetries : public ::testing::TestWithParam<RetryCase> {};

}  // namespace

// A retried get takes the answer to its latest attempt, since a read may
// change the device (a scheme-1 device draws a fresh challenge on each);
// an earlier attempt's answer never, so without the latest's the Load
// times out. A retried set takes its first answer, whatever a retry's
// answer says.
TEST_P(DeZaZURARetries, RetriedRequestTakesTheAnswerItsMeaningAsks) {
    const RetryCase& c = GetParam();
    std::mutex lock;
    std::vector<Message> seen;
    ScriptedAgent agent([&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(request);
        if (int(seen.size()) != c.onRequest) return;
        for (std::size_t i = 0; i < c.replies.size(); ++i) {
            const Message& attempt = seen.at(std::size_t(c.replies[i] - 1));
            if (c.mode == DZ_MODE_SET) {
                a.Reply(from, xotest::ResponseTo(attempt, {}, c.statuses.at(i)));
            } else {
                a.Reply(from, xotest::ResponseTo(attempt, {Value::OctetString("#" + std::to_string(c.replies[i]))}));
            }
            Sleep(20);  // in the order given
        }
    });
    SnmpLibrary library;
    SnmpSession session(library, "copperly", c.mode, 2, 150);
    OidMess record = c.mode == DZ_MODE_SET ? xotest::SetRecord(kOid, "v") : xotest::GetRecord(kOid);
    int32_t got = -100;
    EXPECT_EQ(session.Request(agent.address(), record, &got), c.load);
    if (c.mode == DZ_MODE_GET && c.load == 0) {
        EXPECT_EQ(got, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record.value), size_t(record.valueLength)), c.value);
    }
    Sleep(50);
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), c.requests);
    std::set<int32_t> ids;
    for (const Message& m : requests) ids.insert(m.pdu.requestId);
    EXPECT_EQ(ids.size(), c.mode == DZ_MODE_SET ? 1u : requests.size());  // a get's attempts are told apart
}

INSTANTIATE_TEST_SUITE_P(
    DeZaZURA, DeZaZURARetries,
    ::testing::Values(
        RetryCase{"GetLatestWins", DZ_MODE_GET, 2, {1, 2}, {}, 0, "#2", 2},
        RetryCase{"GetLatestWinsArrivingFirst", DZ_MODE_GET, 2, {2, 1}, {}, 0, "#2", 2},
        // What the device held before it was asked again is not what it
        // holds: without the latest answer there is none. Once the device
        // has answered, no third attempt supersedes the second again.
        RetryCase{"GetEarlierOnlyIsNoAnswer", DZ_MODE_GET, 2, {1}, {}, DZ_LOAD_TIMEOUT, "", 2},
        RetryCase{"GetEarlierAnswersOnlyAreNoAnswer", DZ_MODE_GET, 3, {2, 1}, {}, DZ_LOAD_TIMEOUT, "", 3},
        RetryCase{"GetLatestOfThree", DZ_MODE_GET, 3, {1, 3, 2}, {}, 0, "#3", 3},
        RetryCase{"SetFirstAnswerStandsOverARetrysRefusal", DZ_MODE_SET, 2, {1, 2}, {0, 17}, 0, "", 2},
        RetryCase{"SetFirstAnswerStandsEvenARefusal", DZ_MODE_SET, 2, {1, 2}, {17, 0}, 17, "", 2},
        RetryCase{"SetAnsweredOnTheLastAttempt", DZ_MODE_SET, 3, {3}, {0}, 0, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Each wait is twice the one before (Init's 2 and 200: 200, 400, 800 ms), so a
// device that takes half a second is heard, and a silent one still ends the
// Load within 1.5 s.
TEST(DeZaZURA, WaitsGrowAndASilentAgentEndsWithinTheBound) {
    using Clock = std::chrono::steady_clock;
    SnmpLibrary library;
    for (int32_t mode : {DZ_MODE_GET, DZ_MODE_SET}) {
        SCOPED_TRACE(mode == DZ_MODE_GET ? "get" : "set");
        std::mutex lock;
        std::vector<Clock::time_point> arrivals;
        ScriptedAgent agent([&](ScriptedAgent&, const Message&, const sockaddr_in&) {
            std::lock_guard<std::mutex> hold(lock);
            arrivals.push_back(Clock::now());
        });
        SnmpSession session(library, "copperly", mode, 2, 200);
        OidMess record = mode == DZ_MODE_SET ? xotest::SetRecord(kOid, "v") : xotest::GetRecord(kOid);
        const auto start = Clock::now();
        EXPECT_EQ(session.Request(agent.address(), record), DZ_LOAD_TIMEOUT);
        const long long elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, 1390);
        // 1,400 ms of waits, and a loaded machine's scheduling on top (up to
        // 160 ms seen with four runs of the suite side by side); a fourth
        // wait would make it 3,000.
        EXPECT_LT(elapsed, 2400);
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(arrivals.size(), 3u);
        // Each attempt goes no sooner than the waits before it allow (200,
        // then 200 + 400 ms), counted from the start: the agent's thread may
        // note an arrival late, which shortens the gap after it but never
        // brings a later arrival forward. A few ms go to GetTickCount64's steps.
        auto since = [&](std::size_t i) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i] - start).count();
        };
        EXPECT_GE(since(1), 185);
        EXPECT_GE(since(2), 585);
    }
}

// A context keeps one socket from its first Load to Quit, whatever agent it
// is pointed at; a late answer to an earlier request, which now reaches that
// socket, is never taken for the answer to a later one.
TEST(DeZaZURA, KeepsOneSocketAndDropsLateAnswersToEarlierRequests) {
    std::mutex lock;
    std::vector<Message> seen;
    std::set<uint16_t> sourcePorts;
    ScriptedAgent first([&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(request);
        sourcePorts.insert(ntohs(from.sin_port));
        if (seen.size() < 2) return;  // the first request times out
        a.Reply(from, xotest::ResponseTo(seen[0], {Value::OctetString("late")}));
        Sleep(20);
        a.Reply(from, xotest::ResponseTo(request, {Value::OctetString("first agent")}));
    });
    ScriptedAgent second([&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        {
            std::lock_guard<std::mutex> hold(lock);
            sourcePorts.insert(ntohs(from.sin_port));
        }
        a.Reply(from, xotest::ResponseTo(request, {Value::OctetString("second agent")}));
    });
    SnmpLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET, 0, 200);
    auto read = [&](const std::string& agent, int32_t load) {
        OidMess record = xotest::GetRecord(kOid);
        int32_t got = -100;
        EXPECT_EQ(session.Request(agent, record, &got), load) << agent;
        return load == 0 ? std::string(reinterpret_cast<char*>(record.value), size_t(record.valueLength)) : "";
    };
    read(first.address(), DZ_LOAD_TIMEOUT);
    EXPECT_EQ(read(first.address(), 0), "first agent");
    EXPECT_EQ(read(second.address(), 0), "second agent");
    EXPECT_EQ(read(first.address(), 0), "first agent");
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(sourcePorts.size(), 1u);
}
