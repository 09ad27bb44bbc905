#include "v3_test_agent.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "credentials_file.h"
#include "protected_secret.h"

using namespace snmpcodec;

namespace dztest {

const std::vector<uint8_t> kV3EngineId = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x77, 0x61, 0x6c, 0x6b, 0x21};

namespace {

constexpr int32_t kBoots = 3;
constexpr int32_t kTime = 1000;  // the agent's clock stands still: always inside the window
const uint32_t kUsmStats[] = {1, 3, 6, 1, 6, 3, 15, 1, 1};

dezazura::Secret LocalKey(const char* passphrase, const std::vector<uint8_t>& engineId) {
    dezazura::Secret ku;
    dezazura::Secret kul;
    if (!dezazura::PasswordToKey(dezazura::AuthProtocol::kSha256, passphrase, ku) ||
        !dezazura::LocalizeKey(dezazura::AuthProtocol::kSha256, ku, engineId, kul)) {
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

void MakeIv(int32_t boots, int32_t time, const std::vector<uint8_t>& salt, uint8_t iv[16]) {
    for (int i = 0; i < 4; ++i) {
        iv[i] = uint8_t(uint32_t(boots) >> (24 - 8 * i));
        iv[4 + i] = uint8_t(uint32_t(time) >> (24 - 8 * i));
    }
    std::memset(iv + 8, 0, 8);
    std::memcpy(iv + 8, salt.data(), salt.size() < 8 ? salt.size() : 8);
}

std::string Protected(const std::string& text) {
    std::vector<uint8_t> blob;
    if (!dezazura::ProtectSecret(reinterpret_cast<const uint8_t*>(text.data()), text.size(), blob)) {
        throw std::runtime_error("DPAPI refused the passphrase");
    }
    return std::string(dezazura::kSecretPrefix) + dezazura::EncodeBase64(blob.data(), blob.size());
}

}  // namespace

V3Agent::Engine::Engine(const std::vector<uint8_t>& engineId)
    : id(engineId),
      authKey(LocalKey(kV3AuthPass, engineId)),
      privKey(LocalKey(kV3PrivPass, engineId)),
      aes(new dezazura::AesCfb(privKey.data())) {}

V3Agent::V3Agent() : engine_(std::make_shared<Engine>(kV3EngineId)) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);  // the agent's own reference, ended with it
    socket_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(at);
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        socket_.reset();
        ::WSACleanup();
        throw std::runtime_error("no agent socket");
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

V3Agent::~V3Agent() {
    stop_ = true;
    thread_.join();
    socket_.reset();
    ::WSACleanup();
}

void V3Agent::TakeEngineId(const std::vector<uint8_t>& engineId) {
    auto engine = std::make_shared<const Engine>(engineId);
    std::lock_guard<std::mutex> hold(lock_);
    engine_ = std::move(engine);
}

void V3Agent::Serve() {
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

std::vector<uint8_t> V3Agent::Answer(const uint8_t* data, std::size_t length) {
    std::shared_ptr<const Engine> engine;
    {
        std::lock_guard<std::mutex> hold(lock_);
        engine = engine_;
    }
    MessageV3 request;
    if (DecodeMessageV3(data, length, request, nullptr) != Status::kOk) return {};
    MessageV3 answer;
    answer.msgId = request.msgId;
    answer.usm.engineId = engine->id;
    answer.usm.engineBoots = kBoots;
    answer.usm.engineTime = kTime;
    ScopedPdu scoped;
    scoped.contextEngineId = engine->id;
    if ((request.flags & kFlagAuth) == 0 || request.usm.engineId != engine->id) {
        // A discovery, or a message for an engine this one is not: a report
        // in clear with the engine ID.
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
        !engine->aes->Decrypt(iv, request.encryptedPdu.data(), plain.size(), plain.data()) ||
        DecodeScopedPdu(plain.data(), plain.size(), asked, true) != Status::kOk) {
        return {};  // as snmpd and pysnmp: what does not decrypt gets no answer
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
        engine->aes->Encrypt(iv, clear.data(), clear.size(), answer.encryptedPdu.data());
    }
    std::vector<uint8_t> out;
    std::size_t macAt = 0;
    if (EncodeMessageV3(answer, out, &macAt) != Status::kOk) return {};
    std::vector<uint8_t> mac;
    dezazura::MessageMac(dezazura::AuthProtocol::kSha256, engine->authKey, out.data(), out.size(), mac);
    std::copy(mac.begin(), mac.end(), out.begin() + std::ptrdiff_t(macAt));
    return out;
}

CredentialsFile::CredentialsFile(std::string agent)
    : agent_(std::move(agent)), path_("dezazura-v3-" + std::to_string(::GetCurrentProcessId()) + ".ini") {
    Rewrite();
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", path_.c_str());
}

CredentialsFile::~CredentialsFile() {
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", nullptr);
    ::DeleteFileA(path_.c_str());
}

void CredentialsFile::Rewrite() const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << "[" << agent_ << "]\nversion=3\nuser=" << kV3User << "\nauth=SHA-256\npriv=AES\nauthPassphrase="
        << Protected(kV3AuthPass) << "\nprivPassphrase=" << Protected(kV3PrivPass) << "\n";
}

}  // namespace dztest
