// What the SNMPv3 tests share: a credentials file of the test's own, and
// its entries with passphrases protected as the host tool protects them.
#pragma once

#include <string>

namespace xotest {

// "dpapi:<base64>" of `passphrase`.
std::string Protected(const std::string& passphrase);

// A v3 authPriv entry for `section` ("a.b.c.d:port").
std::string V3Entry(const std::string& section, const std::string& user, const std::string& auth,
                    const std::string& authPass, const std::string& privPass);

// A credentials file named by DEZAZURA_CREDENTIALS while it lives; contexts
// made meanwhile (XoDvNet_New, Init) read it.
class CredentialsFile {
public:
    explicit CredentialsFile(const std::string& text);
    ~CredentialsFile();
    CredentialsFile(const CredentialsFile&) = delete;
    CredentialsFile& operator=(const CredentialsFile&) = delete;

private:
    std::string path_;
};

}  // namespace xotest
