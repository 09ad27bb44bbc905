// DeZaZURA.dll against a v3 device that misbehaves, played by the
// simulator's SNMPv3 engine on a loopback port: an answer in v2c, a report
// in place of the answer, a stale answer and a replayed one are never used
// (the Load times out); a device restarted with its boots counted up is
// resynchronised once and then answers. Engine discovery and the time
// window cost two round trips once per device and user, then none.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp_test_support.h"
#include "snmp_usm_agent.h"
#include "snmpv3_test_support.h"
#include "socket_wait.h"
#include "unique_resource.h"

using devsim::UsmAgent;
using devsim::UsmFault;
using xotest::CredentialsFile;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

constexpr char kOid[] = "1.3.6.1.4.1.7391.1.1.0";
constexpr char kAuthPass[] = "agent-auth-passphrase";
constexpr char kPrivPass[] = "agent-priv-passphrase";

// The engine on a loopback port of its own, answering gets with the value
// last set (and sets by keeping it).
class V3Device {
public:
    V3Device() : agent_({0x80, 0x00, 0x1f, 0x88, 0x04, 'x', 'o', 'd', 'v', 'n', 't'}, 5) {
        agent_.AddUser("tester", dezazura::AuthProtocol::kSha256, kAuthPass, kPrivPass);
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        int length = sizeof(a);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~V3Device() {
        stop_ = true;
        thread_.join();
        socket_.reset();
        ::WSACleanup();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Fault(UsmFault fault) {
        std::lock_guard<std::mutex> hold(lock_);
        agent_.set_fault(fault);
    }
    void Restart() {
        std::lock_guard<std::mutex> hold(lock_);
        agent_.Restart();
    }
    std::size_t datagrams() const { return datagrams_.load(); }
    std::string value() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }

private:
    void Serve() {
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            if (xodvnt::WaitForSocket(socket_.get(), xodvnt::Readiness::kReadable, 10) <= 0) continue;
            sockaddr_in from{};
            int fromLength = sizeof(from);
            const int got = ::recvfrom(socket_.get(), reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) continue;
            ++datagrams_;
            std::lock_guard<std::mutex> hold(lock_);
            const std::vector<uint8_t> reply = agent_.Handle(
                buffer.data(), std::size_t(got), [this](const snmpcodec::Pdu& request, snmpcodec::Pdu& response) {
                    response = request;
                    for (snmpcodec::VarBind& bind : response.varbinds) {
                        if (request.type == snmpcodec::kTagSetRequest) {
                            value_.assign(bind.value.bytes.begin(), bind.value.bytes.end());
                        } else {
                            bind.value = snmpcodec::Value::OctetString(value_);
                        }
                    }
                    return true;
                });
            if (!reply.empty()) {
                ::sendto(socket_.get(), reinterpret_cast<const char*>(reply.data()), int(reply.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        }
    }

    UsmAgent agent_;
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> datagrams_{0};
    mutable std::mutex lock_;
    std::string value_ = "initial";
    std::thread thread_;
};

int32_t Set(const SnmpLibrary& library, const std::string& agent, const std::string& value) {
    SnmpSession session(library, "unused", DZ_MODE_SET);
    OidMess record = xotest::SetRecord(kOid, value);
    return session.Request(agent, record);
}

int32_t Get(const SnmpLibrary& library, const std::string& agent, std::string& value) {
    SnmpSession session(library, "unused", DZ_MODE_GET);
    OidMess record = xotest::GetRecord(kOid);
    int32_t got = -100;
    const int32_t load = session.Request(agent, record, &got);
    if (load == 0 && got == 0) value.assign(reinterpret_cast<const char*>(record.value), std::size_t(record.valueLength));
    return load;
}

struct FaultCase {
    const char* name;
    UsmFault fault;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class V3DeviceFaults : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST(V3Device, DiscoveryOnceThenOneRoundTripPerRequest) {
    V3Device device;
    CredentialsFile file(xotest::V3Entry(device.address(), "tester", "SHA-256", kAuthPass, kPrivPass));
    SnmpLibrary library;
    ASSERT_EQ(Set(library, device.address(), "first"), 0);
    EXPECT_EQ(device.datagrams(), 3u);  // discovery, the time window, the set
    ASSERT_EQ(Set(library, device.address(), "second"), 0);  // another context: the engine is known
    std::string read;
    ASSERT_EQ(Get(library, device.address(), read), 0);
    EXPECT_EQ(read, "second");
    EXPECT_EQ(device.datagrams(), 5u);
}

TEST_P(V3DeviceFaults, AnswerIsNeverUsed) {
    const FaultCase& c = GetParam();
    V3Device device;
    CredentialsFile file(xotest::V3Entry(device.address(), "tester", "SHA-256", kAuthPass, kPrivPass));
    SnmpLibrary library;
    std::string read;
    ASSERT_EQ(Get(library, device.address(), read), 0);  // a good answer first: one to replay
    ASSERT_EQ(read, "initial");
    device.Fault(c.fault);
    read = "not read";
    EXPECT_EQ(Get(library, device.address(), read), DZ_LOAD_TIMEOUT);
    EXPECT_EQ(read, "not read");
    EXPECT_EQ(Set(library, device.address(), "faulty"), DZ_LOAD_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(V3Device, V3DeviceFaults,
                         ::testing::Values(FaultCase{"AnswerInV2c", UsmFault::kAnswerInV2c},
                                           FaultCase{"ReportInstead", UsmFault::kReportInstead},
                                           FaultCase{"StaleAnswer", UsmFault::kStaleAnswer},
                                           FaultCase{"ReplayedAnswer", UsmFault::kReplayAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(V3Device, RestartedDeviceIsResynchronisedOnce) {
    V3Device device;
    CredentialsFile file(xotest::V3Entry(device.address(), "tester", "SHA-256", kAuthPass, kPrivPass));
    SnmpLibrary library;
    ASSERT_EQ(Set(library, device.address(), "before"), 0);
    const std::size_t before = device.datagrams();
    device.Restart();
    EXPECT_EQ(Set(library, device.address(), "after"), 0);
    EXPECT_EQ(device.value(), "after");
    EXPECT_EQ(device.datagrams() - before, 2u);  // refused as out of the window, then sent again
}

// A library whose cryptography fails its known-answer self-test sends
// nothing to a v3 device (not even the discovery), and says so; a v2c
// device is not concerned.
TEST(V3Device, FailedSelfTestSendsNothing) {
    V3Device device;
    CredentialsFile file(xotest::V3Entry(device.address(), "tester", "SHA-256", kAuthPass, kPrivPass));
    SnmpLibrary broken("..\\doubles\\dezazura-broken-self-test\\DeZaZURA.dll");
    EXPECT_EQ(Set(broken, device.address(), "never sent"), DZ_LOAD_V3_SELF_TEST);
    std::string read;
    EXPECT_EQ(Get(broken, device.address(), read), DZ_LOAD_V3_SELF_TEST);
    EXPECT_EQ(device.datagrams(), 0u);
    EXPECT_EQ(device.value(), "initial");
    xotest::ScriptedAgent v2c([](xotest::ScriptedAgent& a, const snmpcodec::Message& request, const sockaddr_in& from) {
        a.Reply(from, xotest::ResponseTo(request));
    });
    EXPECT_EQ(Set(broken, v2c.address(), "v2c value"), 0);
}
