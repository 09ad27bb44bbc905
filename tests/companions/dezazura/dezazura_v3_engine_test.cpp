// DeZaZURA.dll against an agent that takes a new engine ID while a context
// speaks to it: its report of an unknown engine ID ends that Load, and the
// next Load discovers the new engine and speaks with keys localised to it,
// never with the cipher or HMAC of the keys made for the old one.
#include <gtest/gtest.h>

#include "snmp_test_support.h"
#include "v3_test_agent.h"

using xotest::SnmpLibrary;
using xotest::SnmpSession;

TEST(DeZaZURAV3Engine, AfterTheAgentTakesANewEngineIdTheNextLoadUsesKeysForIt) {
    dztest::V3Agent agent;
    dztest::CredentialsFile file(agent.address());
    SnmpLibrary library;
    SnmpSession session(library, "unused-community", DZ_MODE_SET, 2, 500);
    const SnmpContext ctx = session.context();
    OidMess record = xotest::SetRecord("1.3.6.1.4.1.7391.1.1.0", "a value");
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    ASSERT_EQ(library.Load(ctx), 0) << "discovery, keys and time window, then the set";
    ASSERT_EQ(library.Load(ctx), 0) << "the kept keys";

    std::vector<uint8_t> renewed = dztest::kV3EngineId;
    renewed.back() ^= 0x5a;
    agent.TakeEngineId(renewed);
    EXPECT_EQ(library.Load(ctx), DZ_LOAD_MALFORMED) << "the agent's unknownEngineIDs report";
    EXPECT_EQ(library.Load(ctx), 0) << "the new engine discovered, the set under keys localised to it";
    EXPECT_EQ(library.Load(ctx), 0);
}
