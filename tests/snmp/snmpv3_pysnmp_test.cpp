// DeZaZURA.dll speaking SNMPv3 (authPriv) to pysnmp's agent, a second
// implementation independent of net-snmp's and of ours
// (tests/snmp/pysnmp_agent.py, the same users and passphrases as the v3
// snmpd): each auth protocol, and each way a v3 request fails, with the
// Load result it gives.
#include <gtest/gtest.h>

#include <string>

#include "snmpv3_agent_cases.h"

#ifndef XO_PYSNMP_PORT
#error "XO_PYSNMP_PORT: the port the pysnmp fixture listens on"
#endif

using xotest::SnmpLibrary;
using xotest::SnmpSession;
using xotest::CredentialsFile;
using xotest::V3Case;
using xotest::V3Entry;

namespace {

const std::string kAgent = "127.0.0.1:" + std::to_string(XO_PYSNMP_PORT);

class PysnmpV3 : public ::testing::TestWithParam<V3Case> {};

}  // namespace

TEST_P(PysnmpV3, SetAndGetGiveTheirResult) { xotest::ExpectSetThenGet(kAgent, "pysnmp", GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Users, PysnmpV3,
    ::testing::Values(
        V3Case{"Sha", "privSha", "SHA", "auth-passphrase-sha", "priv-passphrase-sha", 0},
        V3Case{"Sha256", "privSha256", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-sha256", 0},
        V3Case{"Sha384", "privSha384", "SHA-384", "auth-passphrase-sha384", "priv-passphrase-sha384", 0},
        V3Case{"Sha512", "privSha512", "SHA-512", "auth-passphrase-sha512", "priv-passphrase-sha512", 0},
        // pysnmp answers a wrong digest with a report signed and encrypted
        // under the user's right keys, which no holder of the wrong ones can
        // read (net-snmp's snmpget times out too): silence.
        V3Case{"WrongAuthPassphrase", "privSha256", "SHA-256", "auth-passphrase-wrong", "priv-passphrase-sha256",
               DZ_LOAD_TIMEOUT},
        V3Case{"WrongAuthProtocol", "privSha256", "SHA-512", "auth-passphrase-sha256", "priv-passphrase-sha256",
               DZ_LOAD_TIMEOUT},
        // The agent drops what it cannot decrypt, without a report: silence.
        V3Case{"WrongPrivPassphrase", "privSha256", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-wrong",
               DZ_LOAD_TIMEOUT},
        // pysnmp sends no report for a user it does not know: silence.
        V3Case{"UnknownUser", "nobodyHere", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-sha256",
               DZ_LOAD_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });
