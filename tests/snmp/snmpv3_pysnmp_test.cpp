// DeZaZURA.dll speaking SNMPv3 (authPriv) to pysnmp's agent, a second
// implementation independent of net-snmp's and of ours
// (tests/snmp/pysnmp_agent.py, the same users and passphrases as the v3
// snmpd): each auth protocol, and each way a v3 request fails, with the
// Load result it gives.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "credentials_file.h"
#include "host_library.h"
#include "snmp_test_support.h"
#include "snmpv3_test_support.h"

#ifndef XO_PYSNMP_PORT
#error "XO_PYSNMP_PORT: the port the pysnmp fixture listens on"
#endif

using xotest::SnmpLibrary;
using xotest::SnmpSession;
using xotest::CredentialsFile;
using xotest::V3Entry;

namespace {

const std::string kAgent = "127.0.0.1:" + std::to_string(XO_PYSNMP_PORT);
constexpr char kText[] = "1.3.6.1.4.1.7391.1.1.0";  // read-write string

std::string Stored(const char* oid) {
    const std::string path = xotest::ProgramFolder() + "pysnmp\\store\\" + oid + ".value";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<no store file " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ValueOf(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), size_t(record.valueLength));
}

struct V3Case {
    const char* name;
    const char* user;
    const char* auth;
    const char* authPass;
    const char* privPass;
    int32_t load;  // of a set, and of a get after it
};
void PrintTo(const V3Case& c, std::ostream* out) { *out << c.name; }

class PysnmpV3 : public ::testing::TestWithParam<V3Case> {};

}  // namespace

TEST_P(PysnmpV3, SetAndGetGiveTheirResult) {
    const V3Case& c = GetParam();
    CredentialsFile file(V3Entry(kAgent, c.user, c.auth, c.authPass, c.privPass));
    SnmpLibrary library;
    const std::string value = std::string("v3 value for ") + c.name;
    {
        SnmpSession setter(library, "not-the-community", DZ_MODE_SET);
        OidMess record = xotest::SetRecord(kText, value);
        EXPECT_EQ(setter.Request(kAgent, record), c.load);
    }
    SnmpSession getter(library, "not-the-community", DZ_MODE_GET);
    OidMess record = xotest::GetRecord(kText);
    int32_t got = -100;
    EXPECT_EQ(getter.Request(kAgent, record, &got), c.load);
    if (c.load == 0) {
        EXPECT_EQ(Stored(kText), value);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(ValueOf(record), value);
    } else {
        EXPECT_NE(Stored(kText), value);
    }
}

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
