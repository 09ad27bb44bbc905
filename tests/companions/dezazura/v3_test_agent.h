// An authoritative SNMPv3 engine on 127.0.0.1 for the library's own tests
// (SHA-256 and AES, on the library's crypto and codec), and the credentials
// file that names it. A discovery gets a report with the engine ID; an
// authenticated request for another engine ID gets an unknownEngineIDs
// report (RFC 3414 3.2 step 3); one with boots and time 0 an authenticated
// notInTimeWindow report; every other one an authPriv answer (a set's
// values echoed, a get's "the value read").
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp_codec.h"
#include "unique_resource.h"
#include "usm_crypto.h"

namespace dztest {

constexpr char kV3User[] = "walkUser";
constexpr char kV3AuthPass[] = "walk-auth-passphrase";
constexpr char kV3PrivPass[] = "walk-priv-passphrase";
extern const std::vector<uint8_t> kV3EngineId;

class V3Agent {
public:
    V3Agent();
    ~V3Agent();
    V3Agent(const V3Agent&) = delete;
    V3Agent& operator=(const V3Agent&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Drops the next request unanswered: the Load's retry is answered.
    void DropNext() { dropNext_ = true; }
    // From now on the engine is `engineId` (as an agent given a new one),
    // its keys localised to it.
    void TakeEngineId(const std::vector<uint8_t>& engineId);

private:
    struct Engine {
        explicit Engine(const std::vector<uint8_t>& engineId);
        std::vector<uint8_t> id;
        dezazura::Secret authKey;
        dezazura::Secret privKey;
        std::unique_ptr<dezazura::AesCfb> aes;
    };
    void Serve();
    std::vector<uint8_t> Answer(const uint8_t* data, std::size_t length);

    std::mutex lock_;
    std::shared_ptr<const Engine> engine_;  // under lock_
    xodvnt::UniqueSocket socket_;
    uint16_t port_ = 0;
    uint32_t salt_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropNext_{false};
    std::thread thread_;
};

// The credentials file the next contexts read, with one v3 entry for
// `agent` (each written entry is a user the library has not met: its
// protected passphrases differ), named by DEZAZURA_CREDENTIALS while this
// lives.
class CredentialsFile {
public:
    explicit CredentialsFile(std::string agent);
    ~CredentialsFile();
    CredentialsFile(const CredentialsFile&) = delete;
    CredentialsFile& operator=(const CredentialsFile&) = delete;
    void Rewrite() const;

private:
    std::string agent_;
    std::string path_;
};

}  // namespace dztest
