// DeZaZURA.dll out of memory on SNMPv3: the test build whose operator new
// fails the Nth allocation, against an authPriv agent of this test's own
// (SHA-256 and AES, on the library's own crypto and codec). For every
// allocation of a v3 Load, the first (discovery, the keys made, the time
// window learnt) and the ones after it (the keys and the table key kept),
// that Load gives DZ_LOAD_NO_MEMORY and the context's next Load works.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "credentials_file.h"
#include "protected_secret.h"
#include "snmp_test_support.h"
#include "usm_crypto.h"

using namespace snmpcodec;
using xotest::SnmpLibrary;
using xotest::SnmpSession;

namespace {

const std::string kLongOid = "1.3.6.1.4.1.7391.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.0";
constexpr char kUser[] = "walkUser";
constexpr char kAuthPass[] = "walk-auth-passphrase";
constexpr char kPrivPass[] = "walk-priv-passphrase";
const std::vector<uint8_t> kEngineId = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x77, 0x61, 0x6c, 0x6b, 0x21};
constexpr int32_t kBoots = 3;
constexpr int32_t kTime = 1000;  // the agent's clock stands still: always inside the window
const uint32_t kUsmStats[] = {1, 3, 6, 1, 6, 3, 15, 1, 1};

class FaultyLibrary : public SnmpLibrary {
public:
    FaultyLibrary() : SnmpLibrary("..\\doubles\\dezazura-allocation-fault\\DeZaZURA.dll") {
        arm_ = reinterpret_cast<ArmFn>(reinterpret_cast<void*>(::GetProcAddress(module(), "DzTestArmAllocationFault")));
        count_ = reinterpret_cast<CountFn>(reinterpret_cast<void*>(::GetProcAddress(module(), "DzTestAllocations")));
        if (arm_ == nullptr || count_ == nullptr) throw std::runtime_error("the library has no allocation hook");
    }
    void Arm(int32_t n) const { arm_(n); }
    template <typename Call>
    int32_t Count(Call call) const {
        Arm(0);
        call();
        return count_();
    }

private:
    using ArmFn = void(__stdcall*)(int32_t);
    using CountFn = int32_t(__stdcall*)();
    ArmFn arm_ = nullptr;
    CountFn count_ = nullptr;
};

dezazura::Secret LocalKey(const char* passphrase) {
    dezazura::Secret ku;
    dezazura::Secret kul;
    if (!dezazura::PasswordToKey(dezazura::AuthProtocol::kSha256, passphrase, ku) ||
        !dezazura::LocalizeKey(dezazura::AuthProtocol::kSha256, ku, kEngineId, kul)) {
        throw std::runtime_error("no keys for the agent");
    }
    return kul;
}

VarBind Stat(uint32_t counter) {
    VarBind bind;
    bind.name.arcs.assign(kUsmStats, kUsmStats + sizeof(kUsmStats) / sizeof(kUsmStats[0]));
    bind.name.arcs.push_back(counter);
    bind.name.arcs.push_back(0);
    bind.value = Value::Unsigned(kTagCounter32, 1);
    return bind;
}

// An authoritative v3 engine on 127.0.0.1: a report with its engine ID to a
// discovery, an authenticated notInTimeWindow report to a request with boots
// and time 0, and an authPriv answer to every other request (a set's values
// echoed, a get's "the value read").
class V3Agent {
public:
    V3Agent() : authKey_(LocalKey(kAuthPass)), privKey_(LocalKey(kPrivPass)), aes_(privKey_.data()) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);  // the agent's own reference, ended with it
        socket_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(at);
        if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 ||
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            throw std::runtime_error("no agent socket");
        }
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~V3Agent() {
        stop_ = true;
        thread_.join();
        socket_.reset();
        ::WSACleanup();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Drops the next request unanswered: the Load's retry is answered.
    void DropNext() { dropNext_ = true; }

private:
    void Serve() {
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_.get(), &readable);
            timeval wait{0, 50000};
            if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
            sockaddr_in from{};
            int fromLength = sizeof(from);
            const int got = ::recvfrom(socket_.get(), reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0 || dropNext_.exchange(false)) continue;
            const std::vector<uint8_t> answer = Answer(buffer.data(), std::size_t(got));
            if (!answer.empty()) {
                ::sendto(socket_.get(), reinterpret_cast<const char*>(answer.data()), int(answer.size()), 0,
                         reinterpret_cast<const sockaddr*>(&from), sizeof(from));
            }
        }
    }

    std::vector<uint8_t> Answer(const uint8_t* data, std::size_t length) {
        MessageV3 request;
        if (DecodeMessageV3(data, length, request, nullptr) != Status::kOk) return {};
        MessageV3 answer;
        answer.msgId = request.msgId;
        answer.usm.engineId = kEngineId;
        answer.usm.engineBoots = kBoots;
        answer.usm.engineTime = kTime;
        ScopedPdu scoped;
        scoped.contextEngineId = kEngineId;
        if ((request.flags & kFlagAuth) == 0) {  // discovery
            scoped.pdu.type = kTagReport;
            scoped.pdu.requestId = request.scoped.pdu.requestId;
            scoped.pdu.varbinds.push_back(Stat(4));
            answer.scoped = scoped;
            std::vector<uint8_t> out;
            EncodeMessageV3(answer, out, nullptr);
            return out;
        }
        uint8_t iv[16];
        MakeIv(request.usm.engineBoots, request.usm.engineTime, request.usm.privParameters, iv);
        std::vector<uint8_t> plain(request.encryptedPdu.size());
        ScopedPdu asked;
        if (request.usm.privParameters.size() != 8 ||
            !aes_.Decrypt(iv, request.encryptedPdu.data(), plain.size(), plain.data()) ||
            DecodeScopedPdu(plain.data(), plain.size(), asked, true) != Status::kOk) {
            return {};
        }
        answer.usm.userName = request.usm.userName;
        answer.usm.authParameters.assign(dezazura::SpecOf(dezazura::AuthProtocol::kSha256).macLength, 0);
        answer.flags = kFlagAuth;
        scoped.pdu.requestId = asked.pdu.requestId;
        if (request.usm.engineBoots == 0 && request.usm.engineTime == 0) {
            scoped.pdu.type = kTagReport;
            scoped.pdu.varbinds.push_back(Stat(2));  // notInTimeWindow, authenticated
            answer.scoped = scoped;
        } else {
            scoped.pdu.type = kTagResponse;
            scoped.pdu.varbinds = asked.pdu.varbinds;
            if (asked.pdu.type == kTagGetRequest) {
                for (VarBind& bind : scoped.pdu.varbinds) bind.value = Value::OctetString("the value read");
            }
            std::vector<uint8_t> clear;
            EncodeScopedPdu(scoped, clear);
            answer.flags |= kFlagPriv;
            answer.usm.privParameters.assign(8, 0);
            ++salt_;
            std::memcpy(answer.usm.privParameters.data(), &salt_, sizeof(salt_));
            MakeIv(kBoots, kTime, answer.usm.privParameters, iv);
            answer.encryptedPdu.resize(clear.size());
            aes_.Encrypt(iv, clear.data(), clear.size(), answer.encryptedPdu.data());
        }
        std::vector<uint8_t> out;
        std::size_t macAt = 0;
        if (EncodeMessageV3(answer, out, &macAt) != Status::kOk) return {};
        std::vector<uint8_t> mac;
        dezazura::MessageMac(dezazura::AuthProtocol::kSha256, authKey_, out.data(), out.size(), mac);
        std::copy(mac.begin(), mac.end(), out.begin() + std::ptrdiff_t(macAt));
        return out;
    }

    static void MakeIv(int32_t boots, int32_t time, const std::vector<uint8_t>& salt, uint8_t iv[16]) {
        for (int i = 0; i < 4; ++i) {
            iv[i] = uint8_t(uint32_t(boots) >> (24 - 8 * i));
            iv[4 + i] = uint8_t(uint32_t(time) >> (24 - 8 * i));
        }
        std::memcpy(iv + 8, salt.data(), salt.size() < 8 ? salt.size() : 8);
    }

    dezazura::Secret authKey_;
    dezazura::Secret privKey_;
    dezazura::AesCfb aes_;
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
    uint32_t salt_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropNext_{false};
    std::thread thread_;
};

std::string Protected(const std::string& text) {
    std::vector<uint8_t> blob;
    if (!dezazura::ProtectSecret(reinterpret_cast<const uint8_t*>(text.data()), text.size(), blob)) {
        throw std::runtime_error("DPAPI refused the passphrase");
    }
    return std::string(dezazura::kSecretPrefix) + dezazura::EncodeBase64(blob.data(), blob.size());
}

// The credentials file the next contexts read (each written entry is a user
// the library has not met: its protected passphrases differ), named by
// DEZAZURA_CREDENTIALS while this lives.
class CredentialsFile {
public:
    explicit CredentialsFile(std::string agent)
        : agent_(std::move(agent)), path_("dezazura-v3-walk-" + std::to_string(::GetCurrentProcessId()) + ".ini") {
        Rewrite();
        ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", path_.c_str());
    }
    ~CredentialsFile() {
        ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", nullptr);
        ::DeleteFileA(path_.c_str());
    }
    void Rewrite() const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            << "[" << agent_ << "]\nversion=3\nuser=" << kUser << "\nauth=SHA-256\npriv=AES\nauthPassphrase="
            << Protected(kAuthPass) << "\nprivPassphrase=" << Protected(kPrivPass) << "\n";
    }

private:
    std::string agent_;
    std::string path_;
};

std::string Text(const OidMess& record) {
    return std::string(reinterpret_cast<const char*>(record.value), std::size_t(record.valueLength));
}

struct WalkCase {
    const char* name;
    int32_t mode;
    bool dropFirstAttempt;
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class DeZaZURAV3LoadOutOfMemory : public ::testing::TestWithParam<WalkCase> {};

}  // namespace

// A Load after the first: the keys and table key kept, one round trip.
TEST_P(DeZaZURAV3LoadOutOfMemory, LoadFailsWithNoMemoryAndTheNextLoadWorks) {
    const WalkCase& c = GetParam();
    V3Agent agent;
    CredentialsFile file(agent.address());
    FaultyLibrary library;
    SnmpSession session(library, "unused-community", c.mode, 2, 100);
    const SnmpContext ctx = session.context();
    OidMess record = c.mode == DZ_MODE_SET ? xotest::SetRecord(kLongOid, "a value") : xotest::GetRecord(kLongOid);
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    auto load = [&] {
        if (c.dropFirstAttempt) agent.DropNext();
        return library.Load(ctx);
    };
    ASSERT_EQ(load(), 0) << "discovery, keys and time window, then the request";
    int32_t result = 0;
    const int32_t made = library.Count([&] { result = load(); });
    ASSERT_EQ(result, 0);
    ASSERT_GT(made, 0);
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        library.Arm(n);
        EXPECT_EQ(load(), DZ_LOAD_NO_MEMORY);
        library.Arm(0);
        EXPECT_EQ(library.GetValueEx(0, &record, ctx), DZ_LOAD_NOT_PREPARED);
        EXPECT_EQ(load(), 0);
        if (c.mode == DZ_MODE_GET) {
            EXPECT_EQ(library.GetValueEx(0, &record, ctx), 0);
            EXPECT_EQ(Text(record), "the value read");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DeZaZURA, DeZaZURAV3LoadOutOfMemory,
                         ::testing::Values(WalkCase{"Get", DZ_MODE_GET, false},
                                           WalkCase{"GetAnsweredOnTheRetry", DZ_MODE_GET, true},
                                           WalkCase{"Set", DZ_MODE_SET, false},
                                           WalkCase{"SetAnsweredOnTheRetry", DZ_MODE_SET, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first Load to a user: each allocation failed on a context of its own,
// made for a user the library has not met, which then works.
TEST(DeZaZURAV3OutOfMemory, FirstLoadFailsWithNoMemoryAndTheNextLoadWorks) {
    V3Agent agent;
    CredentialsFile file(agent.address());
    FaultyLibrary library;
    OidMess record = xotest::SetRecord(kLongOid, "a value");
    auto first = [&](int32_t armed, int32_t& result) {
        file.Rewrite();
        SnmpSession session(library, "unused-community", DZ_MODE_SET, 2, 200);
        const SnmpContext ctx = session.context();
        if (library.SetAddress(agent.address().c_str(), ctx) != 1 || library.SetOidMess(&record, 1, ctx) != 1) {
            return false;
        }
        library.Arm(armed);
        result = library.Load(ctx);
        library.Arm(0);
        return library.Load(ctx) == 0;  // the keys kept, or made now
    };
    int32_t result = 0;
    ASSERT_TRUE(first(0, result));  // the self-test, once per process
    ASSERT_EQ(result, 0);
    file.Rewrite();
    SnmpSession session(library, "unused-community", DZ_MODE_SET, 2, 200);
    const SnmpContext ctx = session.context();
    ASSERT_EQ(library.SetAddress(agent.address().c_str(), ctx), 1);
    ASSERT_EQ(library.SetOidMess(&record, 1, ctx), 1);
    const int32_t made = library.Count([&] { result = library.Load(ctx); });
    ASSERT_EQ(result, 0);
    ASSERT_GT(made, 0);
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        EXPECT_TRUE(first(n, result)) << "the next Load on that context";
        EXPECT_EQ(result, DZ_LOAD_NO_MEMORY);
    }
}
