// SNMP set round trips (a set request and its response) per second against
// Debian's snmpd, set up by the benchmark runner: through
// XoDvNet_SnmpStringSend (host folder "bench-snmp": the real DeZaZURA.dll,
// trace channel closed), through DeZaZURA.dll alone, and through a
// hand-encoded exchange over raw Winsock, the reference of both.
//   snmp_round_trip_bench [--smoke]      agent: XO_BENCH_SNMPD=<ip>:<port>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "dezazura.h"
#include "host_library.h"
#include "snmp/snmp_entry_points.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

// sysContact.0: writable in an snmpd that configures no contact.
constexpr const char* kOid = "1.3.6.1.2.1.1.4.0";
constexpr uint8_t kOidBytes[] = {0x2B, 6, 1, 2, 1, 1, 4, 0};
constexpr const char* kValue = "bench-contact";
constexpr int kStringSendMessages = 2;  // request, value length

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double PerSecond(const Samples& micros) { return micros.Median() > 0 ? 1e6 / micros.Median() : -1; }

// BER: a tag, a definite length and the content.
void Put(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content) {
    out.push_back(tag);
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), content.begin(), content.end());
}
std::vector<uint8_t> Integer(int32_t value) {
    std::vector<uint8_t> bytes = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                                  uint8_t(value)};
    while (bytes.size() > 1 && bytes[0] == 0 && !(bytes[1] & 0x80)) bytes.erase(bytes.begin());
    std::vector<uint8_t> out;
    Put(out, 0x02, bytes);
    return out;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An SNMPv2c SetRequest of one OCTET STRING, encoded by hand.
std::vector<uint8_t> SetRequest(int32_t requestId, const std::string& community) {
    std::vector<uint8_t> oid, value, bind, binds, pdu, octets, message;
    Put(oid, 0x06, std::vector<uint8_t>(std::begin(kOidBytes), std::end(kOidBytes)));
    Put(value, 0x04, std::vector<uint8_t>(kValue, kValue + std::strlen(kValue)));
    Put(bind, 0x30, Join({oid, value}));
    Put(binds, 0x30, bind);
    Put(pdu, 0xA3, Join({Integer(requestId), Integer(0), Integer(0), binds}));
    Put(octets, 0x04, std::vector<uint8_t>(community.begin(), community.end()));
    Put(message, 0x30, Join({Integer(1), octets, pdu}));
    return message;
}

struct Agent {
    std::string text;  // ip:port
    sockaddr_in address{};
};

// One hand-encoded set per call on one UDP socket: send, wait up to 200 ms,
// take the Response that carries our request-id (others are dropped); with
// no answer, send the same request again, twice at most, as the DeZaZURA.dll
// context below is set to do.
class RawExchange {
public:
    explicit RawExchange(const Agent& agent)
        : agent_(agent), socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    bool RoundTrip() {
        const std::vector<uint8_t> request = SetRequest(++requestId_, XO_SNMP_COMMUNITY);
        const std::string id = Bytes(Integer(requestId_));
        for (int attempt = 0; attempt < 1 + kRepeats; ++attempt) {
            if (::sendto(socket_.get(), reinterpret_cast<const char*>(request.data()), int(request.size()),
                         0, reinterpret_cast<const sockaddr*>(&agent_.address), sizeof(agent_.address)) < 0) {
                return false;
            }
            if (AwaitResponse(id)) return true;
        }
        return false;
    }

private:
    static constexpr int kRepeats = 2;
    static std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
    // True when a Response with this request-id arrives within 200 ms.
    bool AwaitResponse(const std::string& id) {
        for (;;) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(socket_.get(), &set);
            timeval limit{0, 200000};
            if (::select(0, &set, nullptr, nullptr, &limit) <= 0) return false;
            char answer[1500];
            const int n = ::recv(socket_.get(), answer, sizeof(answer), 0);
            if (n <= 0) return false;
            const std::string bytes(answer, size_t(n));
            if (bytes.find('\xA2') != std::string::npos && bytes.find(id) != std::string::npos) return true;
        }
    }

    const Agent& agent_;
    xodvnt::UniqueSocket socket_;
    int32_t requestId_ = 0x1000;
};

class DeZaZURA {
public:
    explicit DeZaZURA(const Agent& agent) {
        module_.reset(::LoadLibraryExA((xotest::ProgramFolder() + "..\\bin\\DeZaZURA.dll").c_str(),
                                       nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!module_ || xodvnt::ResolveSnmpEntryPoints(module_.get(), dz_) != nullptr) return;
        ready_ = dz_.Init(XO_SNMP_COMMUNITY, DZ_MODE_SET, 2, 200, &context_) == 1 &&
                 dz_.SetAddress(agent.text.c_str(), context_) == 1;
    }
    ~DeZaZURA() {
        if (context_ != 0) dz_.Quit(context_);  // before the module goes
    }
    // The calls SendSnmpString makes, without the library around them.
    bool RoundTrip() {
        if (!ready_) return false;
        OidMess record{};
        std::strcpy(record.oid, kOid);
        std::strcpy(reinterpret_cast<char*>(record.value), kValue);
        record.valueLength = int32_t(std::strlen(kValue));
        record.valueType = DZ_TYPE_OCTET_STRING;
        bool done = dz_.SetOidMess(&record, 1, context_) == 1 && dz_.Load(context_) == 0;
        dz_.OidMessClear(context_);
        return done;
    }

private:
    xodvnt::UniqueModule module_;
    xodvnt::SnmpEntryPoints dz_;
    SnmpContext context_ = 0;
    bool ready_ = false;
};

template <typename Fn>
bool Measure(int count, Samples& micros, Fn roundTrip) {
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!roundTrip()) return false;
        micros.Add(Micros(Clock::now() - start));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = xobench::SmokeRun(argc, argv) ? 30 : 2000;
    const char* agentText = std::getenv("XO_BENCH_SNMPD");
    if (agentText == nullptr) {
        std::fprintf(stderr, "snmp_round_trip_bench: XO_BENCH_SNMPD (ip:port of snmpd) is not set\n");
        return 2;
    }
    Agent agent;
    agent.text = agentText;
    const size_t colon = agent.text.find(':');
    agent.address.sin_family = AF_INET;
    agent.address.sin_addr.s_addr = ::inet_addr(agent.text.substr(0, colon).c_str());
    agent.address.sin_port = htons(u_short(std::atoi(agent.text.c_str() + colon + 1)));

    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    int rc = 0;
    try {
        std::printf("named-mutex cycle: %.1f us (median)\n", xobench::MutexCycleMicros(200));
        Samples raw, alone, ours, boundMicros;
        RawExchange exchange(agent);
        DeZaZURA dezazura(agent);
        xotest::HostLibrary lib("bench-snmp");
        ClientHandle client = nullptr;
        lib->New(&client);
        // Blocks of the three ways in turn, each followed by a measurement of
        // the lock's cost; the first block warms up.
        constexpr int kBlocks = 10;
        const int perBlock = count / kBlocks;
        bool measured = true;
        for (int b = 0; b < kBlocks + 1 && measured; ++b) {
            Samples rawBlock, aloneBlock, ourBlock;
            measured = Measure(perBlock, rawBlock, [&] { return exchange.RoundTrip(); }) &&
                       Measure(perBlock, aloneBlock, [&] { return dezazura.RoundTrip(); }) &&
                       Measure(perBlock, ourBlock, [&] {
                           return lib->SnmpStringSend(client, agent.text.c_str(), kOid, kValue) == 1;
                       });
            const double cycle = xobench::MutexCycleMicros(200);
            if (b == 0) continue;
            for (double v : rawBlock.values) raw.Add(v);
            for (double v : aloneBlock.values) alone.Add(v);
            for (double v : ourBlock.values) ours.Add(v);
            boundMicros.Add(rawBlock.Median() + kStringSendMessages * cycle);
        }
        lib->Delete(client);
        if (!measured) {
            std::fprintf(stderr, "snmp_round_trip_bench: a set was not answered by %s\n", agentText);
            rc = 1;
        } else {
            const double rawRate = PerSecond(raw);
            xobench::PrintRow("snmp set round trip, hand-encoded over raw Winsock", "ops/s", rawRate,
                              xobench::kNone, xobench::kNone, raw.SpreadPercent());
            xobench::PrintRow("snmp set round trip, DeZaZURA.dll alone", "ops/s", rawRate,
                              PerSecond(alone), rawRate, alone.SpreadPercent());
            xobench::PrintRow("snmp set round trip, XoDvNet_SnmpStringSend", "ops/s", rawRate,
                              PerSecond(ours), PerSecond(boundMicros),
                              ours.SpreadPercent());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snmp_round_trip_bench: %s\n", e.what());
        rc = 1;
    }
    ::WSACleanup();
    return rc;
}
