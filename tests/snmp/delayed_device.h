// A password device on loopback (run in a process of its own by
// slow_device.exe, see delayed_device_process.h) that answers each request a set time after
// it came, or never. It acts on a request when the request arrives (a read
// of the challenge draws a fresh one at once) and answers later, as a slow
// device does; so a retried get replaces the challenge its first answer
// carries. Objects other than the password objects take any string set and
// read it back.
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "snmp_codec.h"
#include "snmp_password_objects.h"
#include "snmp_test_support.h"

namespace xotest {

class DelayedDevice {
public:
    static constexpr int kSilent = -1;  // a delay that never ends: no answer at all

    // `scheme` as the simulator takes it: "0", "1" or "none".
    DelayedDevice(const std::string& password, const std::string& scheme, int delayMs);
    ~DelayedDevice();
    DelayedDevice(const DelayedDevice&) = delete;
    DelayedDevice& operator=(const DelayedDevice&) = delete;

    std::string address() const { return agent_.address(); }
    std::vector<snmpcodec::Message> requests() const { return agent_.requests(); }
    // The bytes last set at each OID outside the password objects.
    std::map<std::string, std::string> Strings() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        sockaddr_in to;
        snmpcodec::Message answer;
    };

    snmpcodec::Message Act(const snmpcodec::Message& request);
    void SendWhenDue();

    const int delayMs_;
    devsim::PasswordObjects objects_;
    bool configured_;  // set before any thread starts, so a bad scheme throws cleanly
    std::map<std::string, std::string> strings_;  // under lock_
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Pending> pending_;
    bool stop_ = false;
    std::thread sender_;
    ScriptedAgent agent_;  // last: its thread calls Act, which needs all of the above
};

}  // namespace xotest
