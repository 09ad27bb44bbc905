// The host side of tests/snmp/snmpd_restart_test.sh: sets over SNMPv3
// through DeZaZURA.dll before and after snmpd reboots, in one process, so
// that the library's time window for the agent goes out of date.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "snmp_test_support.h"
#include "snmpv3_test_support.h"

using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? "" : v;
}

int32_t Request(const SnmpLibrary& library, int32_t mode, const std::string& agent, OidMess& record) {
    SnmpSession session(library, "unused", mode);
    int32_t got = -100;
    const int32_t load = session.Request(agent, record, mode == DZ_MODE_GET ? &got : nullptr);
    return load == 0 && mode == DZ_MODE_GET ? got : load;
}

int32_t Boots(const SnmpLibrary& library, const std::string& agent) {
    OidMess record = xotest::GetRecord("1.3.6.1.6.3.10.2.1.2.0");  // snmpEngineBoots
    return Request(library, DZ_MODE_GET, agent, record) == 0 ? record.valueLength : -1;
}

}  // namespace

TEST(SnmpdRestart, RebootedAgentIsResynchronisedOnce) {
    const std::string dir = Env("XO_RESTART_DIR");
    ASSERT_FALSE(dir.empty()) << "run by snmpd_restart_test.sh";
    const std::string agent = "127.0.0.1:" + Env("XO_RESTART_PORT");
    xotest::CredentialsFile file(
        xotest::V3Entry(agent, "privSha256", "SHA-256", "auth-passphrase-sha256", "priv-passphrase-sha256"));
    SnmpLibrary library;
    const int32_t before = Boots(library, agent);
    ASSERT_GT(before, 0);
    OidMess set = xotest::SetRecord("1.3.6.1.2.1.1.4.0", "before the reboot");  // sysContact.0
    ASSERT_EQ(Request(library, DZ_MODE_SET, agent, set), 0);

    const std::string restarted = dir + "\\restarted";
    ::DeleteFileA(restarted.c_str());
    HANDLE ask = ::CreateFileA((dir + "\\restart-now").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(ask, INVALID_HANDLE_VALUE);
    ::CloseHandle(ask);
    int waited = 0;
    while (::GetFileAttributesA(restarted.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_LT(waited, 120000) << "snmpd was not restarted within two minutes";
        ::Sleep(100);
        waited += 100;
    }

    set = xotest::SetRecord("1.3.6.1.2.1.1.4.0", "after the reboot");
    EXPECT_EQ(Request(library, DZ_MODE_SET, agent, set), 0);
    EXPECT_EQ(Boots(library, agent), before + 1);
    OidMess read = xotest::GetRecord("1.3.6.1.2.1.1.4.0");
    ASSERT_EQ(Request(library, DZ_MODE_GET, agent, read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.value), std::size_t(read.valueLength)), "after the reboot");
}
