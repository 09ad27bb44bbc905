#include "password_test_support.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host_library.h"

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
