// DeZaZURA.dll speaking SNMPv3 (authPriv) to Debian's snmpd, as the
// credentials file says: each auth protocol, and each way a v3 request
// fails, with the Load result it gives. The agent is the snmpd-v3 fixture
// (tests/snmp/snmpd_fixture.sh ... v3), whose users and passphrases are
// below.
#include <gtest/gtest.h>

#include <string>

#include "snmpv3_agent_cases.h"

#ifndef XO_SNMPD_V3_PORT
#error "XO_SNMPD_V3_PORT: the port the v3 snmpd fixture listens on"
#endif

using xotest::SnmpLibrary;
using xotest::SnmpSession;
using xotest::CredentialsFile;
using xotest::V3Case;
using xotest::V3Entry;

namespace {

const std::string kAgent = "127.0.0.1:" + std::to_string(XO_SNMPD_V3_PORT);
constexpr char kKeyOid[] = "1.3.6.1.4.1.7391.1.5.0";

class SnmpdV3 : public ::testing::TestWithParam<V3Case> {};

}  // namespace

TEST_P(SnmpdV3, SetAndGetGiveTheirResult) { xotest::ExpectSetThenGet(kAgent, "snmpd-v3", GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Users, SnmpdV3,
    ::testing::Values(
        V3Case{"Sha", "privSha", "SHA", "auth-passphrase-sha", "priv-passphrase-sha", 0},
        V3Case{"Sha256", "privSha256", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-sha256", 0},
        V3Case{"Sha384", "privSha384", "SHA-384", "auth-passphrase-sha384", "priv-passphrase-sha384", 0},
        V3Case{"Sha512", "privSha512", "SHA-512", "auth-passphrase-sha512", "priv-passphrase-sha512", 0},
        V3Case{"WrongAuthPassphrase", "privSha256", "SHA-256", "auth-passphrase-wrong", "priv-passphrase-sha256",
               DZ_LOAD_V3_WRONG_DIGEST},
        V3Case{"WrongAuthProtocol", "privSha256", "SHA-512", "auth-passphrase-sha256", "priv-passphrase-sha256",
               DZ_LOAD_V3_WRONG_DIGEST},
        // The agent drops what it cannot decrypt, without a report: silence.
        V3Case{"WrongPrivPassphrase", "privSha256", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-wrong",
               DZ_LOAD_TIMEOUT},
        V3Case{"UnknownUser", "nobodyHere", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-sha256",
               DZ_LOAD_V3_UNKNOWN_USER},
        V3Case{"UserWithoutPrivacy", "authOnly", "SHA-256", "auth-passphrase-only", "priv-passphrase-none",
               DZ_LOAD_V3_UNSUPPORTED_LEVEL}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be used stops every request before anything is sent,
// also to a device it has no entry for: no fallback to v2c.
TEST(SnmpdV3Credentials, UnusableFileSendsNothing) {
    CredentialsFile file("[" + kAgent + "]\nversion=3\nuser=privSha256\nauth=SHA-256\npriv=AES\n"
                         "authPassphrase=auth-passphrase-sha256\nprivPassphrase=dpapi:AAAA\n");
    SnmpLibrary library;
    SnmpSession setter(library, xotest::kDeviceCommunity, DZ_MODE_SET);
    OidMess record = xotest::SetRecord(kKeyOid, "never sent");
    EXPECT_EQ(setter.Request(kAgent, record), DZ_LOAD_CREDENTIALS);
    EXPECT_EQ(setter.Request("127.0.0.1:9", record), DZ_LOAD_CREDENTIALS);
    EXPECT_NE(xotest::StoredByAgent("snmpd-v3", kKeyOid), "never sent");
}
