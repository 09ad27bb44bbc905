// The table both independent v3 agents are tried with: a user, its
// protocols and passphrases, and the Load result a set and a get after it
// give. Each agent's test holds its own rows (the agents answer failures
// differently); the check is the same for both.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "host_library.h"
#include "snmp_test_support.h"
#include "snmpv3_test_support.h"

namespace xotest {

struct V3Case {
    const char* name;
    const char* user;
    const char* auth;
    const char* authPass;
    const char* privPass;
    int32_t load;  // of a set, and of a get after it
};
inline void PrintTo(const V3Case& c, std::ostream* out) { *out << c.name; }

// What the agent's store (its folder beside the test programs) holds for `oid`.
inline std::string StoredByAgent(const std::string& storeFolder, const char* oid) {
    const std::string path = ProgramFolder() + storeFolder + "\\store\\" + oid + ".value";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<no store file " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A set of a string object, then a get of it, as `c`'s user: both give
// `c.load`; the value reaches the agent's store and comes back only when
// they succeed.
inline void ExpectSetThenGet(const std::string& agent, const std::string& storeFolder, const V3Case& c) {
    constexpr char kText[] = "1.3.6.1.4.1.7391.1.1.0";  // read-write string
    CredentialsFile file(V3Entry(agent, c.user, c.auth, c.authPass, c.privPass));
    SnmpLibrary library;
    const std::string value = std::string("v3 value for ") + c.name;
    {
        SnmpSession setter(library, "not-the-community", DZ_MODE_SET);
        OidMess record = SetRecord(kText, value);
        EXPECT_EQ(setter.Request(agent, record), c.load);
    }
    SnmpSession getter(library, "not-the-community", DZ_MODE_GET);
    OidMess record = GetRecord(kText);
    int32_t got = -100;
    EXPECT_EQ(getter.Request(agent, record, &got), c.load);
    if (c.load == 0) {
        EXPECT_EQ(StoredByAgent(storeFolder, kText), value);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.value), size_t(record.valueLength)), value);
    } else {
        EXPECT_NE(StoredByAgent(storeFolder, kText), value);
    }
}

}  // namespace xotest
