// SNMPv3 against v2c through DeZaZURA.dll, both to the benchmark runner's
// snmpd (its user benchV3: SHA-256 and AES), in interleaved blocks: an
// authPriv set per second against a v2c set per second, side by side; the
// first set to a device (engine discovery, the keys made and localised, the
// time window learnt); and what building one v3 message costs (encryption
// and MAC, the key objects made once, as the library keeps them), and
// making a user's keys.
//   snmpv3_round_trip_bench [--smoke]      peer: XO_BENCH_SNMPD=<ip>:<port>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "credentials_file.h"
#include "dezazura.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "protected_secret.h"
#include "snmp_entry_points.h"
#include "snmp_codec.h"
#include "unique_resource.h"
#include "usm_crypto.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

constexpr const char* kOid = "1.3.6.1.2.1.1.4.0";  // sysContact.0, writable
constexpr const char* kValue = "bench-contact";
constexpr char kUser[] = "benchV3";
constexpr char kAuthPass[] = "bench-auth-passphrase";
constexpr char kPrivPass[] = "bench-priv-passphrase";

double Micros(Clock::time_point since) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count()) / 1000.0;
}
double PerSecond(const Samples& micros) { return micros.Median() > 0 ? 1e6 / micros.Median() : xobench::kNone; }

std::string Protected(const std::string& text) {
    std::vector<uint8_t> blob;
    dezazura::ProtectSecret(reinterpret_cast<const uint8_t*>(text.data()), text.size(), blob);
    return std::string(dezazura::kSecretPrefix) + dezazura::EncodeBase64(blob.data(), blob.size());
}

// The credentials file the next contexts read; each write makes new blobs,
// so the library treats the entry as a user it has not met.
void WriteCredentials(const std::string& path, const std::string& agent) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "[" << agent << "]\nversion=3\nuser=" << kUser << "\nauth=SHA-256\npriv=AES\nauthPassphrase="
        << Protected(kAuthPass) << "\nprivPassphrase=" << Protected(kPrivPass) << "\n";
}

class SetContext {
public:
    SetContext(const xodvnt::SnmpEntryPoints& dz, const std::string& agent) : dz_(dz), agent_(agent) {
        dz_.Init(XO_SNMP_COMMUNITY, DZ_MODE_SET, 2, 200, &context_);
    }
    ~SetContext() {
        if (context_ != 0) dz_.Quit(context_);
    }
    bool RoundTrip() {
        OidMess record{};
        std::strcpy(record.oid, kOid);
        std::strcpy(reinterpret_cast<char*>(record.value), kValue);
        record.valueLength = int32_t(std::strlen(kValue));
        record.valueType = DZ_TYPE_OCTET_STRING;
        dz_.SetAddress(agent_.c_str(), context_);
        const bool done = dz_.SetOidMess(&record, 1, context_) == 1 && dz_.Load(context_) == 0;
        dz_.OidMessClear(context_);
        return done;
    }

private:
    const xodvnt::SnmpEntryPoints& dz_;
    std::string agent_;
    SnmpContext context_ = 0;
};

// One v3 set message as the library builds it: the scoped PDU encoded from
// its parts, encrypted in place with AES-CFB, the message, its MAC from the
// kept HMAC key, written into its place.
bool BuildMessage(const dezazura::AesCfb& aes, const dezazura::HmacKey& hmac, std::vector<uint8_t>& out) {
    const std::vector<uint8_t> engineId(17, 0x80);
    snmpcodec::Pdu pdu;
    pdu.type = snmpcodec::kTagSetRequest;
    pdu.requestId = 12345;
    snmpcodec::VarBind bind;
    snmpcodec::ParseOid(kOid, bind.name);
    bind.value = snmpcodec::Value::OctetString(kValue);
    pdu.varbinds.push_back(bind);
    snmpcodec::MessageV3 m;
    if (snmpcodec::EncodeScopedPdu(engineId, std::string(), pdu, m.encryptedPdu) != snmpcodec::Status::kOk) {
        return false;
    }
    m.msgId = 777;
    m.flags = snmpcodec::kFlagAuth | snmpcodec::kFlagPriv | snmpcodec::kFlagReportable;
    m.usm.engineId = engineId;
    m.usm.engineBoots = 3;
    m.usm.engineTime = 4000;
    m.usm.userName = kUser;
    m.usm.authParameters.assign(24, 0);
    m.usm.privParameters.resize(8);
    dezazura::RandomBytes(m.usm.privParameters.data(), 8);
    uint8_t iv[16] = {0, 0, 0, 3, 0, 0, 0x0f, 0xa0};
    std::memcpy(iv + 8, m.usm.privParameters.data(), 8);
    if (!aes.Encrypt(iv, m.encryptedPdu.data(), m.encryptedPdu.size(), m.encryptedPdu.data())) return false;
    out.clear();
    std::size_t offset = 0;
    if (snmpcodec::EncodeMessageV3(m, out, &offset) != snmpcodec::Status::kOk) return false;
    return hmac.MessageMac(out.data(), out.size(), offset, out.data() + offset);
}

void LocalCosts(bool smoke) {
    Samples keys;
    const std::vector<uint8_t> engine(17, 0x80);
    dezazura::Secret ku, kul;
    for (int i = 0; i < (smoke ? 2 : 20); ++i) {
        const auto start = Clock::now();
        dezazura::PasswordToKey(dezazura::AuthProtocol::kSha256, kAuthPass, ku);
        dezazura::LocalizeKey(dezazura::AuthProtocol::kSha256, ku, engine, kul);
        keys.Add(Micros(start));
    }
    xobench::PrintRow("snmpv3 password to key and localisation, SHA-256", "us", xobench::kNone, keys.Median(),
                      xobench::kNone, keys.SpreadPercent());
    dezazura::AesCfb aes(kul.data());
    const dezazura::HmacKey hmac(dezazura::AuthProtocol::kSha256, kul.data(), kul.size());
    Samples build;
    std::vector<uint8_t> out;
    for (int i = 0; i < (smoke ? 100 : 5000); ++i) {
        const auto start = Clock::now();
        if (!BuildMessage(aes, hmac, out)) return;
        build.Add(Micros(start));
    }
    xobench::PrintRow("snmpv3 building one authPriv set message (AES-CFB, HMAC-SHA-256)", "us", xobench::kNone,
                      build.Median(), xobench::kNone, build.SpreadPercent());
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = xobench::SmokeRun(argc, argv);
    const char* agentText = std::getenv("XO_BENCH_SNMPD");
    if (agentText == nullptr) {
        std::fprintf(stderr, "snmpv3_round_trip_bench: XO_BENCH_SNMPD (ip:port of snmpd) is not set\n");
        return 2;
    }
    const std::string agent = agentText;
    LocalCosts(smoke);

    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    xodvnt::UniqueModule module(::LoadLibraryExA((xotest::ProgramFolder() + "..\\bin\\DeZaZURA.dll").c_str(), nullptr,
                                                 LOAD_WITH_ALTERED_SEARCH_PATH));
    xodvnt::SnmpEntryPoints dz;
    if (!module || xodvnt::ResolveSnmpEntryPoints(module.get(), dz) != nullptr) {
        std::fprintf(stderr, "snmpv3_round_trip_bench: cannot load DeZaZURA.dll\n");
        return 1;
    }
    const std::string path = xotest::ProgramFolder() + "snmpv3-bench-" + std::to_string(::GetCurrentProcessId()) + ".ini";
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", nullptr);
    int rc = 0;
    {
        SetContext v2c(dz, agent);  // made without a credentials file
        WriteCredentials(path, agent);
        ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", path.c_str());
        SetContext v3(dz, agent);
        // The first set to the device: discovery, keys, time window, the set.
        const auto first = Clock::now();
        const bool answered = v3.RoundTrip();
        const double firstMicros = Micros(first);
        if (!answered) {
            std::printf("snmpv3_round_trip_bench: snmpd at %s took no v3 set from %s; the rows are left out\n",
                        agent.c_str(), kUser);
            rc = 0;
        } else {
            const std::vector<xobench::BlockWay> ways = {{"v2c", [&] { return v2c.RoundTrip(); }},
                                                         {"v3", [&] { return v3.RoundTrip(); }}};
            const int blocks = smoke ? 3 : 10;
            const xobench::BlockResults r = xobench::RunInterleavedBlocks(ways, blocks, smoke ? 10 : 200);
            const Samples ratios = xobench::BlockRatios(r.blockMedians[0], r.blockMedians[1]);
            const double v2cRate = PerSecond(r.micros[0]);
            const double v3Rate = PerSecond(r.micros[1]);
            xobench::PrintRow("snmp set round trip, DeZaZURA.dll v2c, snmpd", "ops/s", v2cRate, xobench::kNone,
                              xobench::kNone, r.micros[0].SpreadPercent());
            xobench::PrintRow("snmp set round trip, DeZaZURA.dll v3 authPriv (SHA-256, AES), snmpd", "ops/s", v2cRate,
                              v3Rate, v2cRate, ratios.SpreadPercent(), ratios.Median());
            // More first sets, each to a user the library has not met.
            Samples firsts;
            firsts.Add(firstMicros);
            for (int i = 0; i < (smoke ? 1 : 9); ++i) {
                WriteCredentials(path, agent);
                SetContext fresh(dz, agent);
                const auto start = Clock::now();
                if (fresh.RoundTrip()) firsts.Add(Micros(start));
            }
            xobench::PrintRow("snmpv3 first set to a device (discovery, keys, time window), snmpd", "us",
                              r.micros[1].Median(), firsts.Median(), xobench::kNone, firsts.SpreadPercent());
        }
    }
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", nullptr);
    ::DeleteFileA(path.c_str());
    ::WSACleanup();
    return rc;
}
