// What a listener on the path sees: XODVNT.dll with the real DeZaZURA.dll
// sends a key value and verifies a password (scheme 0, which sets the
// password itself, and scheme 1) through a recording UDP relay in front of
// the v3 snmpd fixture. With the relay's entry at version 3, no datagram
// holds the value, the password, a passphrase, the community, or even the
// objects named (the challenge read and the response set among them);
// at version 2c the same run finds the value and the password, so the check
// can fail. The trace lines stay those of every SNMP operation.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_library.h"
#include "password_test_support.h"
#include "recorder.h"
#include "snmp_test_support.h"
#include "snmpv3_test_support.h"
#include "socket_wait.h"
#include "trace_words.h"
#include "unique_resource.h"

#ifndef XO_SNMPD_V3_PORT
#error "XO_SNMPD_V3_PORT: the port the v3 snmpd fixture listens on"
#endif

using xotest::Client;
using xotest::CredentialsFile;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::TraceLine;

namespace {

constexpr char kHost[] = "password-real";
constexpr char kKeyOid[] = "1.3.6.1.4.1.7391.1.5.0";
constexpr char kChallengeOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.1.0";
constexpr char kResponseOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.2.0";
constexpr char kKeyValue[] = "K3y-Setting-0f-The-Device";
constexpr char kPassword[] = "Dev1ce-Passw0rd";
constexpr char kAuthPass[] = "auth-passphrase-sha256";
constexpr char kPrivPass[] = "priv-passphrase-sha256";

std::string StorePath(const std::string& name) { return xotest::ProgramFolder() + "snmpd-v3\\store\\" + name; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Forwards every datagram from a client to the agent and every answer back
// to the client that sent last, keeping a copy of each.
class RecordingRelay {
public:
    explicit RecordingRelay(uint16_t agentPort) : agent_(Loopback(agentPort)) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        front_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        back_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in any = Loopback(0);
        ::bind(front_.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
        ::bind(back_.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
        int length = sizeof(any);
        ::getsockname(front_.get(), reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ntohs(any.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RecordingRelay() {
        stop_ = true;
        thread_.join();
        front_.reset();
        back_.reset();
        ::WSACleanup();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> datagrams() const {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    void Serve() {
        std::vector<char> buffer(65536);
        sockaddr_in client{};
        while (!stop_) {
            for (SOCKET s : {front_.get(), back_.get()}) {
                if (xodvnt::WaitForSocket(s, xodvnt::Readiness::kReadable, 10) <= 0) continue;
                sockaddr_in from{};
                int fromLength = sizeof(from);
                const int got = ::recvfrom(s, buffer.data(), int(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from),
                                           &fromLength);
                if (got <= 0) continue;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    seen_.emplace_back(buffer.data(), std::size_t(got));
                }
                if (s == front_.get()) {
                    client = from;
                    ::sendto(back_.get(), buffer.data(), got, 0, reinterpret_cast<const sockaddr*>(&agent_), sizeof(agent_));
                } else {
                    ::sendto(front_.get(), buffer.data(), got, 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
                }
            }
        }
    }

    sockaddr_in agent_;
    xodvnt::UniqueSocket front_;
    xodvnt::UniqueSocket back_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> seen_;
    std::thread thread_;
};

// The device's password setting for one run; gone again afterwards.
class DevicePassword {
public:
    explicit DevicePassword(const char* scheme) {
        std::ofstream(StorePath("device-password"), std::ios::binary | std::ios::trunc) << kPassword;
        std::ofstream(StorePath("device-scheme"), std::ios::binary | std::ios::trunc) << scheme;
    }
    ~DevicePassword() {
        ::DeleteFileA(StorePath("device-scheme").c_str());
        ::DeleteFileA(StorePath("device-password").c_str());
    }
};

// An object's name as it stands in a datagram (its BER encoding).
std::string EncodedOid(const char* text) {
    snmpcodec::Oid oid;
    snmpcodec::ParseOid(text, oid);
    std::vector<uint8_t> bytes;
    snmpcodec::EncodeValue(snmpcodec::Value::ObjectId(oid), bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t Holding(const std::vector<std::string>& datagrams, const std::string& secret) {
    std::size_t count = 0;
    for (const std::string& d : datagrams) count += d.find(secret) != std::string::npos ? 1 : 0;
    return count;
}

struct WireCase {
    const char* name;
    bool v3;
};
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class SnmpWire : public ::testing::TestWithParam<WireCase> {};

}  // namespace

TEST_P(SnmpWire, WhatTheRelaySees) {
    const WireCase& c = GetParam();
    RecordingRelay relay(XO_SNMPD_V3_PORT);
    const std::string entry = c.v3 ? xotest::V3Entry(relay.address(), "privSha256", "SHA-256", kAuthPass, kPrivPass)
                                   : "[" + relay.address() + "]\nversion=2c\ncommunity=" + xotest::kDeviceCommunity + "\n";
    CredentialsFile file(entry);
    Recorder recorder;
    HostLibrary library(kHost);
    Client client(library);
    recorder.Clear();
    const std::string at = relay.address();

    ASSERT_EQ(library->SnmpStringSend(client, at.c_str(), kKeyOid, kKeyValue), 1);
    EXPECT_EQ(ReadAll(StorePath(std::string(kKeyOid) + ".value")), kKeyValue);
    EXPECT_EQ(recorder.Traces(),
              (std::vector<TraceLine>{
                  {xotest::kSnmpInfo, "SendSnmpString :: IP[" + at + "] OID[" + kKeyOid + "]\n"},
                  {xotest::kSnmpInfo, "SendSnmpString:: [********],Length[" + std::to_string(sizeof(kKeyValue) - 1) + "]\n"}}));
    for (const char* scheme : {"0", "1"}) {
        SCOPED_TRACE(std::string("scheme ") + scheme);
        DevicePassword device(scheme);
        recorder.Clear();
        EXPECT_EQ(library->SnmpVerifyPassword(client, at.c_str(), kPassword), 0);
        EXPECT_EQ(recorder.Traces(), xotest::VerifiedLines(at, scheme[0] - '0', sizeof(kPassword) - 1));
        xotest::ExpectNoSecret(recorder, kPassword, c.name);
    }

    const std::vector<std::string> seen = relay.datagrams();
    ASSERT_FALSE(seen.empty());
    if (c.v3) {
        EXPECT_EQ(Holding(seen, kKeyValue), 0u);
        EXPECT_EQ(Holding(seen, kPassword), 0u);
        EXPECT_EQ(Holding(seen, kAuthPass), 0u);
        EXPECT_EQ(Holding(seen, kPrivPass), 0u);
        EXPECT_EQ(Holding(seen, xotest::kDeviceCommunity), 0u);
        EXPECT_EQ(Holding(seen, EncodedOid(kKeyOid)), 0u);
        EXPECT_EQ(Holding(seen, EncodedOid(kChallengeOid)), 0u);
        EXPECT_EQ(Holding(seen, EncodedOid(kResponseOid)), 0u);
    } else {
        // The same check finds them in clear: it can fail.
        EXPECT_GE(Holding(seen, kKeyValue), 1u);
        EXPECT_GE(Holding(seen, kPassword), 1u);
        EXPECT_GE(Holding(seen, EncodedOid(kResponseOid)), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(SnmpWire, SnmpWire, ::testing::Values(WireCase{"V3", true}, WireCase{"V2c", false}),
                         [](const auto& info) { return std::string(info.param.name); });
