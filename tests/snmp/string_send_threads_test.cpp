// Two client objects sending strings from two threads at once, through
// XODVNT's export and the real DeZaZURA.dll, to agents scripted in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host_library.h"
#include "recorder.h"
#include "snmp_test_support.h"

using xotest::ScriptedAgent;

// Each agent answers only once both have a request: sends that ran one after
// the other (a lock shared by the client objects) would both fail.
TEST(StringSendThreads, TwoClientObjectsSendAtTheSameTime) {
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    auto handler = [&](ScriptedAgent& agent, const snmpcodec::Message& request, const sockaddr_in& from) {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(hold, std::chrono::seconds(5), [&] { return arrived >= 2; })) {
            agent.Reply(from, xotest::ResponseTo(request));
        }
    };
    ScriptedAgent first(handler), second(handler);
    xotest::Recorder recorder;
    xotest::HostLibrary library("real-snmp");
    xotest::Client a(library), b(library);
    int32_t results[2] = {-1, -1};
    std::thread one([&] {
        results[0] = library->SnmpStringSend(a, first.address().c_str(), "1.3.6.1.4.1.7391.1.1.0", "one");
    });
    std::thread two([&] {
        results[1] = library->SnmpStringSend(b, second.address().c_str(), "1.3.6.1.4.1.7391.1.1.0", "two");
    });
    one.join();
    two.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    ASSERT_EQ(first.requests().size(), 1u);
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(first.requests()[0].pdu.varbinds.at(0).value.bytes, (std::vector<uint8_t>{'o', 'n', 'e'}));
    EXPECT_EQ(second.requests()[0].pdu.varbinds.at(0).value.bytes, (std::vector<uint8_t>{'t', 'w', 'o'}));
    EXPECT_EQ(first.requests()[0].community, xotest::kDeviceCommunity);
}
