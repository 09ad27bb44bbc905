// SNMP set round trips (a set request and its response) per second, against
// the benchmark's own fast responder (fast_responder.c: answers a set at
// once, so the rows measure the client) and against Debian's snmpd, both set
// up by the benchmark runner. Three ways take turns in interleaved blocks:
//   - a hand-encoded exchange over raw Winsock on one socket kept for the
//     run (hand_encoded_exchange.h), the reference;
//   - DeZaZURA.dll alone, making the calls SendSnmpString makes;
//   - XoDvNet_SnmpStringSend (host folder "bench-snmp": the real
//     DeZaZURA.dll, trace channel closed).
// DeZaZURA's row is its rate against the one-socket exchange's; the
// string send's is against that exchange with its two trace messages' lock
// cycles done inline, a fourth way in the same blocks. Each ratio is the median of the blocks' ratios, and the spread
// column is the spread of those block ratios; the bound column is the figure
// that makes ours/bound that median.
//   snmp_round_trip_bench [--smoke]
//   peers: XO_BENCH_FAST_RESPONDER=<ip>:<port>, XO_BENCH_SNMPD=<ip>:<port>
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
#include "hand_encoded_exchange.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "snmp_entry_points.h"
#include "unique_resource.h"

namespace {

using xobench::Samples;
using xobench::SnmpPeer;

// sysContact.0: writable in an snmpd that configures no contact.
constexpr const char* kOid = "1.3.6.1.2.1.1.4.0";
constexpr uint8_t kOidBytes[] = {0x2B, 6, 1, 2, 1, 1, 4, 0};
constexpr const char* kValue = "bench-contact";
constexpr int kStringSendMessages = 2;  // request, value length
// A peer that is not up yet gets this long to answer its first set.
constexpr int kPeerStartSeconds = 30;

double PerSecond(const Samples& micros) { return micros.Median() > 0 ? 1e6 / micros.Median() : xobench::kNone; }

class DeZaZURA {
public:
    explicit DeZaZURA(const SnmpPeer& peer) : peer_(peer) {
        module_.reset(::LoadLibraryExA((xotest::ProgramFolder() + "..\\bin\\DeZaZURA.dll").c_str(), nullptr,
                                       LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!module_ || xodvnt::ResolveSnmpEntryPoints(module_.get(), dz_) != nullptr) return;
        ready_ = dz_.Init(XO_SNMP_COMMUNITY, DZ_MODE_SET, 2, 200, &context_) == 1;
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
        dz_.SetAddress(peer_.text.c_str(), context_);
        const bool done = dz_.SetOidMess(&record, 1, context_) == 1 && dz_.Load(context_) == 0;
        dz_.OidMessClear(context_);
        return done;
    }

private:
    const SnmpPeer& peer_;
    xodvnt::UniqueModule module_;
    xodvnt::SnmpEntryPoints dz_;
    SnmpContext context_ = 0;
    bool ready_ = false;
};

// True once the peer answers a set, within kPeerStartSeconds.
bool AwaitPeer(xobench::HandEncodedExchange& exchange) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPeerStartSeconds);
    while (std::chrono::steady_clock::now() < until) {
        if (exchange.RoundTrip()) return true;
    }
    return false;
}

// The three rows of one peer. A set that goes unanswered is counted and
// reported, never a failure: the rows show the client's cost, and a peer's
// hiccup says nothing about it.
void MeasurePeer(const SnmpPeer& peer, const xotest::HostLibrary& lib, ClientHandle client, bool smoke) {
    xobench::HandEncodedExchange exchange(peer, XO_SNMP_COMMUNITY, kOidBytes, sizeof(kOidBytes), kValue);
    if (!AwaitPeer(exchange)) {
        std::printf("snmp_round_trip_bench: %s at %s answered no set within %d s; its rows are left out\n",
                    peer.label.c_str(), peer.text.c_str(), kPeerStartSeconds);
        return;
    }
    DeZaZURA dezazura(peer);
    const std::vector<xobench::BlockWay> ways = {
        {"hand-encoded", [&] { return exchange.RoundTrip(); }},
        {"DeZaZURA.dll alone", [&] { return dezazura.RoundTrip(); }},
        {"XoDvNet_SnmpStringSend",
         [&] { return lib->SnmpStringSend(client, peer.text.c_str(), kOid, kValue) == 1; }},
        {"hand-encoded with the string send's messages", [&] {
             xobench::LockCycles(kStringSendMessages);
             return exchange.RoundTrip();
         }}};
    const int blocks = smoke ? 3 : 10;
    const int perBlock = smoke ? 10 : 200;
    const xobench::BlockResults r = xobench::RunInterleavedBlocks(ways, blocks, perBlock);

    for (std::size_t w = 0; w < ways.size(); ++w) {
        if (r.unanswered[w] > 0) {
            std::printf("snmp_round_trip_bench: %s: %d of %d sets through %s went unanswered (not timed)\n",
                        peer.label.c_str(), r.unanswered[w], blocks * perBlock, ways[w].name.c_str());
        }
    }
    const Samples aloneRatios = xobench::BlockRatios(r.blockMedians[0], r.blockMedians[1]);
    const Samples oursRatios = xobench::BlockRatios(r.blockMedians[3], r.blockMedians[2]);
    const double rawRate = PerSecond(r.micros[0]);
    const double aloneRate = PerSecond(r.micros[1]);
    const double oursRate = PerSecond(r.micros[2]);
    auto boundFor = [](double rate, const Samples& ratios) {
        return rate > 0 && ratios.Median() > 0 ? rate / ratios.Median() : xobench::kNone;
    };
    const std::string suffix = ", " + peer.label;
    xobench::PrintRow("snmp set round trip, hand-encoded over raw Winsock" + suffix, "ops/s", rawRate,
                      xobench::kNone, xobench::kNone, r.micros[0].SpreadPercent());
    xobench::PrintRow("snmp set round trip, DeZaZURA.dll alone" + suffix, "ops/s", rawRate, aloneRate,
                      boundFor(aloneRate, aloneRatios), aloneRatios.SpreadPercent());
    xobench::PrintRow("snmp set round trip, XoDvNet_SnmpStringSend" + suffix, "ops/s", rawRate, oursRate,
                      boundFor(oursRate, oursRatios), oursRatios.SpreadPercent());
    std::printf("snmp_round_trip_bench: %s: DeZaZURA.dll alone / one-socket exchange %.2f, "
                "XoDvNet_SnmpStringSend / its bound %.2f (medians of %zu blocks)\n",
                peer.label.c_str(), aloneRatios.Median(), oursRatios.Median(), aloneRatios.values.size());
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = xobench::SmokeRun(argc, argv);
    std::vector<SnmpPeer> peers;
    for (const auto& [label, variable] : {std::pair<const char*, const char*>{"fast responder", "XO_BENCH_FAST_RESPONDER"},
                                          std::pair<const char*, const char*>{"snmpd", "XO_BENCH_SNMPD"}}) {
        const char* text = std::getenv(variable);
        if (text == nullptr) {
            std::fprintf(stderr, "snmp_round_trip_bench: %s (ip:port of the %s) is not set\n", variable, label);
            return 2;
        }
        peers.push_back(xobench::MakePeer(label, text));
    }

    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    int rc = 0;
    try {
        xotest::HostLibrary lib("bench-snmp");
        ClientHandle client = nullptr;
        lib->New(&client);
        for (const SnmpPeer& peer : peers) MeasurePeer(peer, lib, client, smoke);
        lib->Delete(client);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snmp_round_trip_bench: %s\n", e.what());
        rc = 1;
    }
    ::WSACleanup();
    return rc;
}
