// A site with hundreds of devices keeps one client object per device, all
// alive at once: every one of them has its SNMP binding and sends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_library.h"
#include "simulator_process.h"
#include "snmp_test_support.h"

using xotest::Client;
using xotest::HostLibrary;

TEST(ClientObject, ThousandLiveObjectsEachSendAString) {
    const std::string agent = "127.0.0.1:16191";
    xotest::SimulatorProcess sim("--snmp " + agent + " community=" + xotest::kDeviceCommunity);
    HostLibrary library("shipped");
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 1000; ++i) clients.push_back(std::make_unique<Client>(library));

    const char oid[] = "1.3.6.1.4.1.7391.1.1.0";
    for (int i = 0; i < 1000; ++i) {
        const std::string value = "client-" + std::to_string(i);
        ASSERT_EQ(library->SnmpStringSend(*clients[i], agent.c_str(), oid, value.c_str()), 1)
            << "client " << i;
    }

    // The last value arrived (read back through a library of the test's own).
    xotest::SnmpLibrary snmp;
    xotest::SnmpSession getter(snmp, xotest::kDeviceCommunity, DZ_MODE_GET);
    OidMess record = xotest::GetRecord(oid);
    int32_t got = -100;
    EXPECT_EQ(getter.Request(agent, record, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.value), size_t(record.valueLength)),
              "client-999");
}
