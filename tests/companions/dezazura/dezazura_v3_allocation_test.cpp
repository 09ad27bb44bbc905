// DeZaZURA.dll out of memory on SNMPv3: the test build whose operator new
// fails the Nth allocation, against the tests' own authPriv agent
// (v3_test_agent.h). For every allocation of a v3 Load, the first
// (discovery, the keys made, the time window learnt) and the ones after it
// (the keys and the table key kept), that Load gives DZ_LOAD_NO_MEMORY and
// the context's next Load works.
#include <gtest/gtest.h>

#include <string>

#include "faulty_library.h"
#include "snmp_test_support.h"
#include "v3_test_agent.h"

using namespace snmpcodec;
using dztest::CredentialsFile;
using dztest::FaultyLibrary;
using dztest::V3Agent;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

const std::string kLongOid = "1.3.6.1.4.1.7391.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.0";

std::string Text(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), std::size_t(record.valueLength));
}

struct WalkCase {
    const char* name;
    int32_t mode;
    bool dropFirstAttempt;
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURAV3LoadOutOfMemory : public ::testing::TestWithParam<WalkCase> {};

}  // namespace

// A Load after the first: the keys and table key kept, one round trip.
TEST_P(DeZaZURAV3LoadOutOfMemory, LoadFailsWithNoMemoryAndTheNextLoadWorks) {
    const WalkCase& c = GetParam();
    V3Agent agent;
    CredentialsFile file(agent.address());
    FaultyLibrary library;
    SnmpSession session(library, "unused-community", c.mode, 2, 100);
    const SnmpContext ctx = session.context();
    OidMess record = c.mode == DZ_MODE_SET ? xotest::SetRecord(kLongOid, "a value") : xotest::GetRecord(kLongOid);
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    auto load = [&] {
        if (c.dropFirstAttempt) agent.DropNext();
        return library.Load(ctx);
    };
    ASSERT_EQ(load(), 0) << "discovery, keys and time window, then the request";
    int32_t result = 0;
    const int32_t made = library.Count([&] { result = load(); });
    ASSERT_EQ(result, 0);
    ASSERT_GT(made, 0);
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        library.Arm(n);
        EXPECT_EQ(load(), DZ_LOAD_NO_MEMORY);
        library.Arm(0);
        EXPECT_EQ(library.GetValueEx(0, &record, ctx), DZ_LOAD_NOT_PREPARED);
        EXPECT_EQ(load(), 0);
        if (c.mode == DZ_MODE_GET) {
            EXPECT_EQ(library.GetValueEx(0, &record, ctx), 0);
            EXPECT_EQ(Text(record), "the value read");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DeZaZURA, DeZaZURAV3LoadOutOfMemory,
                         ::testing::Values(WalkCase{"Get", DZ_MODE_GET, false},
                                           WalkCase{"GetAnsweredOnTheRetry", DZ_MODE_GET, true},
                                           WalkCase{"Set", DZ_MODE_SET, false},
                                           WalkCase{"SetAnsweredOnTheRetry", DZ_MODE_SET, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first Load to a user: each allocation failed on a context of its own,
// made for a user the library has not met, which then works.
TEST(DeZaZURAV3OutOfMemory, FirstLoadFailsWithNoMemoryAndTheNextLoadWorks) {
    V3Agent agent;
    CredentialsFile file(agent.address());
    FaultyLibrary library;
    OidMess record = xotest::SetRecord(kLongOid, "a value");
    auto first = [&](int32_t armed, int32_t& result) {
        file.Rewrite();
        SnmpSession session(library, "unused-community", DZ_MODE_SET, 2, 200);
        const SnmpContext ctx = session.context();
        if (library.SetAddress(agent.address().c_str(), ctx) != 1 || library.SetOidMess(&record, 1, ctx) != 1) {
            return false;
        }
        library.Arm(armed);
        result = library.Load(ctx);
        library.Arm(0);
        return library.Load(ctx) == 0;  // the keys kept, or made now
    };
    int32_t result = 0;
    ASSERT_TRUE(first(0, result));  // the self-test, once per process
    ASSERT_EQ(result, 0);
    file.Rewrite();
    SnmpSession session(library, "unused-community", DZ_MODE_SET, 2, 200);
    const SnmpContext ctx = session.context();
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    const int32_t made = library.Count([&] { result = library.Load(ctx); });
    ASSERT_EQ(result, 0);
    ASSERT_GT(made, 0);
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        EXPECT_TRUE(first(n, result)) << "the next Load on that context";
        EXPECT_EQ(result, DZ_LOAD_NO_MEMORY);
    }
}
