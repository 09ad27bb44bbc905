// How long an SNMP operation of XODVNT.dll with the real DeZaZURA.dll takes
// when the device stops answering, and what it sends meanwhile: each Load is
// three attempts waiting 200, 400 and 800 ms (1.4 s), and XODVNT repeats a
// Load below 0 once, as a new request. The figures are the ones
// docs/reference.md gives; the bounds are the library's promise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "elapsed_time.h"
#include "host_library.h"
#include "password_test_support.h"
#include "recorder.h"
#include "snmp_password_objects.h"
#include "snmp_test_support.h"
#include "trace_words.h"

using snmpcodec::Message;
using xotest::Client;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::ScriptedAgent;
using xotest::TraceLine;
using xotest::kSnmpError;
using xotest::kSnmpInfo;
using xotest::kSnmpSevere;
using Lines = std::vector<TraceLine>;

namespace {

constexpr char kHost[] = "password-real";
constexpr char kPassword[] = "Budget-Passw0rd";
constexpr char kKeyOid[] = "1.3.6.1.4.1.7391.2.1.0";

// A password device that answers its first `answered` requests at once and
// none after them.
class FallingSilentDevice {
public:
    FallingSilentDevice(const char* scheme, std::size_t answered)
        : answered_(answered), agent_([this](ScriptedAgent& a, const Message& request, const sockaddr_in& from) {
              std::lock_guard<std::mutex> hold(lock_);
              if (++seen_ > answered_) return;
              Message answer = xotest::ResponseTo(request);
              for (snmpcodec::VarBind& bind : answer.pdu.varbinds) {
                  if (request.pdu.type == snmpcodec::kTagSetRequest) {
                      answer.pdu.errorStatus = objects_.Write(bind.name, bind.value);
                  } else if (!objects_.Read(bind.name, bind.value)) {
                      answer.pdu.errorStatus = snmpcodec::kGenErr;
                  }
              }
              a.Reply(from, answer);
          }) {
        if (!objects_.Configure(kPassword, scheme)) throw std::runtime_error("bad scheme");
    }
    std::string address() const { return agent_.address(); }
    std::vector<Message> requests() const { return agent_.requests(); }

private:
    std::mutex lock_;
    std::size_t answered_;
    std::size_t seen_ = 0;
    devsim::PasswordObjects objects_;
    ScriptedAgent agent_;  // last: its thread uses the above
};

struct BudgetCase {
    const char* name;
    const char* operation;  // "send", "0" or "1" (a verification against that scheme)
    std::size_t answered;   // requests answered before the device falls silent
    int32_t result;
    std::size_t datagrams;  // all the device received
    std::size_t requestIds; // among them
    long long boundMs;      // the documented figure
};
void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class SnmpTimeBudget : public ::testing::TestWithParam<BudgetCase> {};

Lines ExpectedLines(const BudgetCase& c, const std::string& at) {
    const std::string ip = "IP[" + at + "]\n";
    if (std::string(c.operation) == "send") {
        return {{kSnmpInfo, "SendSnmpString :: " + ip.substr(0, ip.size() - 1) + " OID[" + kKeyOid + "]\n"},
                {kSnmpInfo, "SendSnmpString:: [********],Length[3]\n"},
                {kSnmpSevere, "SendSKeySettingToDevice:: Snmp Load Error[-1] To[" + at + "]\n"}};
    }
    Lines lines = {{kSnmpInfo, "VerifySnmpPassword:: " + ip}};
    if (c.answered == 0) {
        lines.push_back({kSnmpError, "VerifySnmpPassword:: Check Version Failed[-1]\n"});
        return lines;
    }
    if (std::string(c.operation) == "0") {
        lines.push_back({kSnmpInfo, "VerifySnmpPassword:: Password Version[0]\n"});
        lines.push_back({kSnmpInfo, "VerifySnmpPassword_Ver0:: " + ip});
        lines.push_back({kSnmpInfo, "VerifySnmpPassword_Ver0:: [********],Length[" +
                                        std::to_string(std::strlen(kPassword)) + "]\n"});
        lines.push_back({kSnmpError, "VerifySnmpPassword_Ver0:: Verify Failed[-1]\n"});
        return lines;
    }
    lines.push_back({kSnmpInfo, "VerifySnmpPassword:: Password Version[1]\n"});
    lines.push_back({kSnmpInfo, "VerifySnmpPassword_Ver1:: " + ip});
    lines.push_back({kSnmpError, "VerifySnmpPassword_Ver1:: GetChallange Failed[-1]\n"});
    return lines;
}

}  // namespace

TEST_P(SnmpTimeBudget, DeviceFallingSilentEndsTheOperationWithinItsFigure) {
    const BudgetCase& c = GetParam();
    const bool send = std::string(c.operation) == "send";
    FallingSilentDevice device(send ? "0" : c.operation, c.answered);
    Recorder recorder;
    HostLibrary library(kHost);
    Client client(library);
    recorder.Clear();
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = send ? library->SnmpStringSend(client, device.address().c_str(), kKeyOid, "abc")
                                : library->SnmpVerifyPassword(client, device.address().c_str(), kPassword);
    const long long elapsed = xotest::MillisecondsSince(start);
    EXPECT_EQ(result, c.result);
    // Every silent Load waited its 1.4 s; a loaded machine adds to the figure, never takes from it.
    EXPECT_GE(elapsed, c.boundMs - 100);
    EXPECT_LT(elapsed, c.boundMs + 1000);
    EXPECT_EQ(recorder.Traces(), ExpectedLines(c, device.address()));
    const std::vector<Message> requests = device.requests();
    EXPECT_EQ(requests.size(), c.datagrams);
    std::set<int32_t> ids;
    for (const Message& m : requests) ids.insert(m.pdu.requestId);
    EXPECT_EQ(ids.size(), c.requestIds);
}

INSTANTIATE_TEST_SUITE_P(
    SnmpTimeBudget, SnmpTimeBudget,
    ::testing::Values(
        // A set keeps its request id within a Load; the repeated Load is a request of its own.
        BudgetCase{"StringSendSilent", "send", 0, 0, 6, 2, 2800},
        // The probe is a get: every attempt has an id of its own.
        BudgetCase{"VerifySilent", "1", 0, -1, 6, 6, 2800},
        BudgetCase{"Scheme0SilentAfterTheProbe", "0", 1, -1, 7, 3, 2800},
        BudgetCase{"Scheme1SilentAfterTheProbe", "1", 1, -1, 7, 7, 2800},
        BudgetCase{"Scheme1SilentAfterTheChallenge", "1", 2, -1, 8, 4, 2800}),
    [](const auto& info) { return std::string(info.param.name); });
