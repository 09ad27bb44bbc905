#include "password_test_support.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host_library.h"
#include "snmp_test_support.h"

namespace xotest {
namespace {

std::string Hex(const uint8_t* data, std::size_t size, bool upper, bool spaced) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (spaced && i > 0) out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

void ExpectAbsent(const std::string& haystack, const std::vector<std::string>& forms,
                  const std::string& where, const char* what) {
    for (const std::string& form : forms) {
        EXPECT_EQ(haystack.find(form), std::string::npos)
            << where << ": a secret in " << what << ": " << haystack;
    }
}

}  // namespace

Bytes ReferenceSha1(const void* data, std::size_t size) {
    HCRYPTPROV provider = 0;
    if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        throw std::runtime_error("no CryptoAPI provider");
    }
    HCRYPTHASH hash = 0;
    Bytes digest(20);
    DWORD length = DWORD(digest.size());
    const bool done = ::CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                      ::CryptHashData(hash, static_cast<const BYTE*>(data), DWORD(size), 0) &&
                      ::CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &length, 0);
    if (hash != 0) ::CryptDestroyHash(hash);
    ::CryptReleaseContext(provider, 0);
    if (!done || length != 20) throw std::runtime_error("CryptoAPI SHA-1 failed");
    return digest;
}

Bytes ReferenceSha1(const std::string& text) { return ReferenceSha1(text.data(), text.size()); }
Bytes ReferenceSha1(const Bytes& bytes) { return ReferenceSha1(bytes.data(), bytes.size()); }

std::vector<std::string> SecretForms(const std::string& password) {
    std::vector<std::string> forms;
    const auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
    // A short text would match ordinary words; its hex and digest still count.
    if (password.size() >= 4) forms.push_back(password);
    if (password.size() >= 2) {
        for (bool upper : {false, true}) {
            for (bool spaced : {false, true}) forms.push_back(Hex(bytes, password.size(), upper, spaced));
        }
    }
    const Bytes digest = ReferenceSha1(password);
    for (bool upper : {false, true}) {
        for (bool spaced : {false, true}) forms.push_back(Hex(digest.data(), digest.size(), upper, spaced));
    }
    forms.emplace_back(reinterpret_cast<const char*>(digest.data()), digest.size());
    return forms;
}

void ExpectNoSecret(const Recorder& recorder, const std::string& password, const std::string& where) {
    const std::vector<std::string> forms = SecretForms(password);
    for (const TraceLine& line : recorder.Traces()) {
        ExpectAbsent(line.text, forms, where, "a trace line");
        ExpectAbsent(line.format, forms, where, "a trace format");
    }
    for (const xorec::Call& dump : recorder.Dumps()) {
        ExpectAbsent(std::string(reinterpret_cast<const char*>(dump.blob), size_t(dump.blobLength)), forms,
                     where, "a dump");
        ExpectAbsent(dump.text, forms, where, "a dump header");
    }
}

void ExpectNoSecretInText(const std::string& log, const std::string& password, const std::string& where) {
    ExpectAbsent(log, SecretForms(password), where, "the debug-output log");
}

DebugLogFile::DebugLogFile(const std::string& name)
    : path_(ProgramFolder() + name + "-" + std::to_string(::GetCurrentProcessId()) + ".log") {
    ::DeleteFileA(path_.c_str());
    ::SetEnvironmentVariableA("XODBGOUT_FILE", path_.c_str());
}

DebugLogFile::~DebugLogFile() {
    ::SetEnvironmentVariableA("XODBGOUT_FILE", nullptr);
    ::DeleteFileA(path_.c_str());
}

std::string DebugLogFile::Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace xotest

namespace xotest {

VerifyRun VerifyTwice(const std::string& tracedHost, const std::string& loggedHost,
                      const std::string& address, const char* password) {
    const std::string secret = password != nullptr ? password : "";
    VerifyRun run{};
    {
        Recorder recorder;
        HostLibrary library(tracedHost);
        Client client(library);
        recorder.Clear();
        run.result = library->SnmpVerifyPassword(client, address.c_str(), password);
        run.lines = recorder.Traces();
        ExpectNoSecret(recorder, secret, address + " traced");
    }
    {
        DebugLogFile log("password-device");
        HostLibrary library(loggedHost);
        {
            Client client(library);
            EXPECT_EQ(library->SnmpVerifyPassword(client, address.c_str(), password), run.result)
                << address << " with the log file";
        }
        library.Unload();
        run.log = log.Read();
        EXPECT_NE(run.log.find("VerifySnmpPassword:: IP[" + address + "]"), std::string::npos) << run.log;
        ExpectNoSecretInText(run.log, secret, address + " logged");
    }
    return run;
}

std::vector<TraceLine> VerifiedLines(const std::string& address, int scheme, std::size_t passwordLength) {
    const std::string at = "IP[" + address + "]\n";
    std::vector<TraceLine> lines = {{0x00040001, "VerifySnmpPassword:: " + at}};
    if (scheme < 0) {
        lines.push_back({0x00040001, "VerifySnmpPassword:: Check Version NoSuch[2]\n"});
    } else {
        lines.push_back({0x00040001, "VerifySnmpPassword:: Password Version[" + std::to_string(scheme) + "]\n"});
    }
    if (scheme == 1) {
        lines.push_back({0x00040001, "VerifySnmpPassword_Ver1:: " + at});
    } else {
        lines.push_back({0x00040001, "VerifySnmpPassword_Ver0:: " + at});
        lines.push_back({0x00040001, "VerifySnmpPassword_Ver0:: [********],Length[" +
                                         std::to_string(passwordLength) + "]\n"});
    }
    return lines;
}

std::vector<TraceLine> RefusedLines(const std::string& address, int scheme, std::size_t passwordLength,
                                    int status) {
    std::vector<TraceLine> lines = VerifiedLines(address, scheme, passwordLength);
    const std::string code = "[" + std::to_string(status) + "]\n";
    if (scheme == 1) {
        lines.push_back({0x00020001, "VerifySnmpPassword_Ver1:: GetChallange Failed" + code});
    } else {
        lines.push_back({0x00020001, "VerifySnmpPassword_Ver0:: Verify Failed" + code});
    }
    return lines;
}

}  // namespace xotest

namespace xotest {

Bytes BuildTestResponse(const Bytes& challenge, const std::string& password, uint8_t randomByte) {
    const Bytes randomDigest = ReferenceSha1(Bytes(20, randomByte));
    Bytes block = randomDigest;
    block.insert(block.end(), challenge.begin(), challenge.end());
    const Bytes passwordDigest = ReferenceSha1(password);
    block.insert(block.end(), passwordDigest.begin(), passwordDigest.end());
    const Bytes proof = ReferenceSha1(block);
    Bytes response = challenge;
    response.insert(response.end(), randomDigest.begin(), randomDigest.end());
    response.insert(response.end(), proof.begin(), proof.end());
    return response;
}

void ExpectChallengeRules(const std::string& agent, const std::string& password, int32_t refusal) {
    const char kChallengeOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.1.0";
    const char kResponseOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.2.0";
    SnmpLibrary library;
    SnmpSession getter(library, kDeviceCommunity, DZ_MODE_GET);
    SnmpSession setter(library, kDeviceCommunity, DZ_MODE_SET);
    auto challenge = [&]() {
        OidMess record = GetRecord(kChallengeOid);
        int32_t got = -100;
        EXPECT_EQ(getter.Request(agent, record, &got), 0);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(record.valueType, DZ_TYPE_OCTET_STRING);
        EXPECT_EQ(record.valueLength, 20);
        return Bytes(record.value, record.value + 20);
    };
    auto respond = [&](const Bytes& response) {
        OidMess record = SetRecord(kResponseOid, std::string(response.begin(), response.end()));
        return setter.Request(agent, record);
    };

    const Bytes first = challenge();
    const Bytes second = challenge();
    EXPECT_NE(first, second);
    EXPECT_EQ(respond(BuildTestResponse(first, password, 1)), refusal) << "an earlier challenge";

    const Bytes third = challenge();
    const Bytes response = BuildTestResponse(third, password, 2);
    EXPECT_EQ(respond(response), 0) << "the latest challenge";
    EXPECT_EQ(respond(response), refusal) << "the same response again";

    const Bytes fourth = challenge();
    EXPECT_EQ(respond(BuildTestResponse(fourth, password + "?", 3)), refusal) << "another password";
    EXPECT_EQ(respond(BuildTestResponse(fourth, password, 3)), refusal) << "a used-up challenge";

    const Bytes fifth = challenge();
    Bytes forged = BuildTestResponse(fifth, password, 4);
    forged[59] ^= 1;
    EXPECT_EQ(respond(forged), refusal) << "a proof off by one bit";

    // What was written is never read back: the write-only objects read empty.
    for (const char* oid : {kResponseOid, "1.3.6.1.4.1.7391.2.4.3.1240.1.6.0"}) {
        OidMess read = GetRecord(oid);
        int32_t got = -100;
        const int32_t load = getter.Request(agent, read, &got);
        EXPECT_TRUE(load == 0 || load == 2) << oid << " " << load;
        if (load == 0) {
            EXPECT_EQ(read.valueLength, 0) << oid;
        }
    }
}

}  // namespace xotest
