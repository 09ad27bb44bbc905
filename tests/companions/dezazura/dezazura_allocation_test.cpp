// DeZaZURA.dll out of memory: a test build of the library whose operator new
// fails the Nth allocation after it is armed. For every allocation an entry
// point's path makes, that call gives its documented failure (no exception
// reaches the caller, who has a runtime of its own), and the context works
// for the next call as if the failed one had not been made.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "faulty_library.h"
#include "snmp_test_support.h"
#include "winsock_started.h"

using namespace snmpcodec;
using dztest::FaultyLibrary;
using xotest::ScriptedAgent;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

constexpr char kOid[] = "1.3.6.1.4.1.7391.1.1.0";
// Long enough that copying or parsing it allocates.
const std::string kLongOid = "1.3.6.1.4.1.7391.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.0";
const std::string kLongCommunity(40, 'c');

std::string Text(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), std::size_t(record.valueLength));
}

}  // namespace

// First in its own process: nothing else has started Windows Sockets, so a
// failed Init can be seen to leave it as it found it.
TEST(DeZaZURAOutOfMemory, InitFailsLeavingTheHandleAndWindowsSocketsAsTheyWere) {
    ASSERT_FALSE(xotest::WinsockStarted());
    FaultyLibrary library;
    auto init = [&](SnmpContext* context) { return library.Init(kLongCommunity.c_str(), DZ_MODE_SET, 2, 200, context); };
    SnmpContext warm = 0;
    ASSERT_EQ(init(&warm), 1);  // the table's first block
    library.Quit(warm);
    SnmpContext counted = 0;
    const int32_t made = library.Count([&] { init(&counted); });
    ASSERT_NE(counted, 0u);
    library.Quit(counted);
    ASSERT_GT(made, 0) << "Init copies the community";
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        SnmpContext context = 0xA5A5A5A5u;
        library.Arm(n);
        EXPECT_EQ(init(&context), 0);
        library.Arm(0);
        EXPECT_EQ(context, 0xA5A5A5A5u);
        EXPECT_FALSE(xotest::WinsockStarted());
    }
    SnmpContext context = 0;
    EXPECT_EQ(init(&context), 1);
    EXPECT_NE(context, 0u);
    EXPECT_EQ(library.Quit(context), 1);
    EXPECT_FALSE(xotest::WinsockStarted());
}

TEST(DeZaZURAOutOfMemory, SetOidMessRefusesAndNothingIsPrepared) {
    FaultyLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET);
    const SnmpContext c = session.context();
    ASSERT_EQ(library.SetAddress("127.0.0.1:9", c), 1);
    OidMess record = xotest::GetRecord(kLongOid);
    const int32_t made = library.Count([&] { library.SetOidMess(&record, 1, c); });
    ASSERT_GT(made, 0) << "the OID is parsed";
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        ASSERT_EQ(library.SetOidMess(&record, 1, c), 1);  // prepared before: the failed call drops it
        library.Arm(n);
        EXPECT_EQ(library.SetOidMess(&record, 1, c), 0);
        library.Arm(0);
        EXPECT_EQ(library.Load(c), DZ_LOAD_NOT_PREPARED);
    }
    EXPECT_EQ(library.SetOidMess(&record, 1, c), 1);
}

namespace {

struct LoadCase {
    const char* name;
    int32_t mode;
    bool dropFirstAttempt;  // the answer comes to the retry: the retry's own allocations
};
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURALoadOutOfMemory : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST_P(DeZaZURALoadOutOfMemory, LoadFailsWithNoMemoryAndTheNextLoadWorks) {
    const LoadCase& c = GetParam();
    std::atomic<bool> dropNext{false};
    ScriptedAgent agent([&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        if (dropNext.exchange(false)) return;
        a.Reply(from, xotest::ResponseTo(request, {Value::OctetString("the value read")}));
    });
    FaultyLibrary library;
    SnmpSession session(library, "copperly", c.mode, 2, 100);
    const SnmpContext ctx = session.context();
    OidMess record = c.mode == DZ_MODE_SET ? xotest::SetRecord(kLongOid, "a value") : xotest::GetRecord(kLongOid);
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    auto load = [&] {
        dropNext = c.dropFirstAttempt;
        return library.Load(ctx);
    };
    auto expectWorks = [&] {
        EXPECT_EQ(load(), 0);
        if (c.mode == DZ_MODE_GET) {
            EXPECT_EQ(library.GetValueEx(0, &record, ctx), 0);
            EXPECT_EQ(Text(record), "the value read");
        }
    };
    ASSERT_EQ(load(), 0);  // the socket and its buffer are made once
    int32_t result = 0;
    const int32_t made = library.Count([&] { result = load(); });
    ASSERT_EQ(result, 0);
    ASSERT_GT(made, 0) << "the request is built and the answer decoded";
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        library.Arm(n);
        EXPECT_EQ(load(), DZ_LOAD_NO_MEMORY);
        library.Arm(0);
        EXPECT_EQ(library.GetValueEx(0, &record, ctx), DZ_LOAD_NOT_PREPARED);  // no answer is held
        expectWorks();
    }
}

INSTANTIATE_TEST_SUITE_P(DeZaZURA, DeZaZURALoadOutOfMemory,
                         ::testing::Values(LoadCase{"Get", DZ_MODE_GET, false},
                                           LoadCase{"GetAnsweredOnTheRetry", DZ_MODE_GET, true},
                                           LoadCase{"Set", DZ_MODE_SET, false},
                                           LoadCase{"SetAnsweredOnTheRetry", DZ_MODE_SET, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeZaZURAOutOfMemory, GetValueExFailsAndKeepsTheAnswer) {
    const std::string read = "1.3.6.1.4.1.7391.99.1.2.3.4.5.6.7.8.9";
    ScriptedAgent agent([&](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
        Oid oid;
        ParseOid(read.c_str(), oid);
        a.Reply(from, xotest::ResponseTo(request, {Value::ObjectId(oid)}));
    });
    FaultyLibrary library;
    SnmpSession session(library, "copperly", DZ_MODE_GET);
    const SnmpContext c = session.context();
    OidMess record = xotest::GetRecord(kOid);
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), c), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, c), 1);
    ASSERT_EQ(library.Load(c), 0);
    const int32_t made = library.Count([&] { library.GetValueEx(0, &record, c); });
    ASSERT_GT(made, 0) << "an OBJECT IDENTIFIER is written as text";
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        library.Arm(n);
        EXPECT_EQ(library.GetValueEx(0, &record, c), DZ_LOAD_NO_MEMORY);
        library.Arm(0);
        EXPECT_EQ(library.GetValueEx(0, &record, c), 0);
        EXPECT_EQ(Text(record), read);
    }
}

// SetAddress, OidMessClear and Quit allocate nothing, so memory cannot make
// them fail (the one context table block is made at the first Init).
TEST(DeZaZURAOutOfMemory, TheOtherEntryPointsAllocateNothing) {
    FaultyLibrary library;
    SnmpContext context = 0;
    ASSERT_EQ(library.Init("copperly", DZ_MODE_GET, 2, 200, &context), 1);
    OidMess record = xotest::GetRecord(kOid);
    ASSERT_EQ(library.SetOidMess(&record, 1, context), 1);
    EXPECT_EQ(library.Count([&] { library.SetAddress("127.0.0.1:16100", context); }), 0);
    EXPECT_EQ(library.Count([&] { library.SetAddress("not an address", context); }), 0);
    EXPECT_EQ(library.Count([&] { library.OidMessClear(context); }), 0);
    EXPECT_EQ(library.Count([&] { library.Quit(context); }), 0);
}
