#include "snmpv3_test_support.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "credentials_file.h"
#include "host_library.h"
#include "protected_secret.h"

namespace xotest {

std::string Protected(const std::string& passphrase) {
    std::vector<uint8_t> blob;
    if (!dezazura::ProtectSecret(reinterpret_cast<const uint8_t*>(passphrase.data()), passphrase.size(), blob)) {
        throw std::runtime_error("CryptProtectData failed");
    }
    return std::string(dezazura::kSecretPrefix) + dezazura::EncodeBase64(blob.data(), blob.size());
}

std::string V3Entry(const std::string& section, const std::string& user, const std::string& auth,
                    const std::string& authPass, const std::string& privPass) {
    return "[" + section + "]\nversion=3\nuser=" + user + "\nauth=" + auth + "\npriv=AES\nauthPassphrase=" +
           Protected(authPass) + "\nprivPassphrase=" + Protected(privPass) + "\n";
}

CredentialsFile::CredentialsFile(const std::string& text)
    : path_(ProgramFolder() + "snmpv3-" + std::to_string(::GetCurrentProcessId()) + ".ini") {
    std::ofstream(path_, std::ios::binary) << text;
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", path_.c_str());
}

CredentialsFile::~CredentialsFile() {
    ::SetEnvironmentVariableA("DEZAZURA_CREDENTIALS", nullptr);
    ::DeleteFileA(path_.c_str());
}

}  // namespace xotest
