// xodvnt-host snmp-credentials: the file it writes holds no passphrase in
// plain text (only DPAPI blobs that open to the passphrases again), its
// output shows no secret, a file that cannot be used is never overwritten,
// and check says what is wrong line by line.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "credentials_file.h"
#include "host_tool_run.h"
#include "protected_secret.h"
#include "xodvnt_library.h"

using xotest::RunHostTool;
using xotest::RunProgramWithInput;
using xotest::ToolRun;

namespace {

constexpr char kAuth[] = "Auth-Passphrase-7391";
constexpr char kPriv[] = "Priv-Passphrase-1937";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file path of the test's own, gone before and after.
class TempFile {
public:
    explicit TempFile(const char* name)
        : path_(xohost::ProgramFolder() + name + std::to_string(::GetCurrentProcessId()) + ".ini") {
        ::DeleteFileA(path_.c_str());
    }
    ~TempFile() { ::DeleteFileA(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

ToolRun Set(const std::string& file, const std::string& address, const std::string& auth,
            const std::string& input = std::string(kAuth) + "\n" + kPriv + "\n") {
    return RunProgramWithInput("xodvnt-host.exe",
                               "snmp-credentials set " + address + " --user privSha256 --auth " + auth +
                                   " --priv AES --file \"" + file + "\"",
                               input);
}

void ExpectNoPassphrase(const std::string& text, const std::string& where) {
    for (const std::string secret : {kAuth, kPriv}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << where;
        EXPECT_EQ(text.find(dezazura::EncodeBase64(reinterpret_cast<const uint8_t*>(secret.data()), secret.size())),
                  std::string::npos)
            << where;
    }
}

}  // namespace

TEST(SnmpCredentialsTool, SetWritesProtectedPassphrasesThatOpenAgain) {
    TempFile file("credentials-set-");
    const ToolRun set = Set(file.path(), "192.0.2.7:1161", "SHA-256");
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(set.output, "[192.0.2.7:1161] set in " + file.path() + ": version 3, user privSha256, SHA-256, AES\n");
    const std::string text = ReadAll(file.path());
    ExpectNoPassphrase(text, "the file");
    ExpectNoPassphrase(set.output, "set's output");
    dezazura::Credentials credentials;
    std::vector<dezazura::CredentialsFault> faults;
    ASSERT_TRUE(dezazura::ParseCredentials(text, credentials, faults));
    const dezazura::DeviceCredentials* e = credentials.Find(0xC0000207u, 1161);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->v3);
    EXPECT_EQ(e->auth, dezazura::AuthProtocol::kSha256);
    dezazura::Secret opened;
    ASSERT_TRUE(dezazura::UnprotectSecret(e->authSecret, opened));
    EXPECT_EQ(std::string(opened.begin(), opened.end()), kAuth);
    ASSERT_TRUE(dezazura::UnprotectSecret(e->privSecret, opened));
    EXPECT_EQ(std::string(opened.begin(), opened.end()), kPriv);

    // Another entry, the first replaced, one removed; list shows no secret.
    ASSERT_EQ(Set(file.path(), "192.0.2.8", "SHA").exitCode, 0);
    ASSERT_EQ(Set(file.path(), "192.0.2.7:1161", "SHA-512").exitCode, 0);
    ToolRun list = RunHostTool("snmp-credentials list --file \"" + file.path() + "\"");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output,
              "[192.0.2.7:1161] version 3, user privSha256, SHA-512, AES, passphrases protected\n"
              "[192.0.2.8] version 3, user privSha256, SHA, AES, passphrases protected\n");
    const ToolRun removed = RunHostTool("snmp-credentials remove 192.0.2.8 --file \"" + file.path() + "\"");
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    list = RunHostTool("snmp-credentials list --file \"" + file.path() + "\"");
    EXPECT_EQ(list.output, "[192.0.2.7:1161] version 3, user privSha256, SHA-512, AES, passphrases protected\n");
    EXPECT_EQ(RunHostTool("snmp-credentials remove 192.0.2.8 --file \"" + file.path() + "\"").exitCode, 1);
    const ToolRun check = RunHostTool("snmp-credentials check \"" + file.path() + "\"");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.output, file.path() + " can be used: 1 entry\n");
    ExpectNoPassphrase(ReadAll(file.path()), "the file after the changes");
}

TEST(SnmpCredentialsTool, CheckSaysWhatIsWrongLineByLine) {
    TempFile file("credentials-check-");
    std::ofstream(file.path(), std::ios::binary) << "[default]\nversion=3\nuser=u\nauth=SHA\n"
                                                    "authPassphrase=secret-in-clear\n[nowhere]\n";
    const ToolRun check = RunHostTool("snmp-credentials check \"" + file.path() + "\"", false);
    EXPECT_EQ(check.exitCode, 1);
    const std::string p = file.path();
    EXPECT_EQ(check.output, p + ":6: section [nowhere] is neither [default] nor an IPv4 address with an optional port\n" +
                                p + ":1: [default] is version 3 without priv=: only authPriv is allowed\n" +
                                p + ":5: authPassphrase is not dpapi:<base64>: secrets are never stored in plain text\n" +
                                p + ":1: [default] is version 3 without privPassphrase=\n");
    EXPECT_EQ(check.errors, "xodvnt-host snmp-credentials: " + p + " cannot be used: 4 faults\n");
    EXPECT_EQ(check.output.find("secret-in-clear"), std::string::npos);
    // set never overwrites a file that cannot be used.
    const std::string before = ReadAll(file.path());
    EXPECT_EQ(Set(file.path(), "192.0.2.9", "SHA").exitCode, 1);
    EXPECT_EQ(ReadAll(file.path()), before);
    EXPECT_EQ(RunHostTool("snmp-credentials check \"" + file.path() + ".missing\"").exitCode, 1);
}

TEST(SnmpCredentialsTool, BadArgumentsAreUsageErrorsAndWriteNothing) {
    TempFile file("credentials-usage-");
    const std::string f = " --file \"" + file.path() + "\"";
    const std::string both = std::string(kAuth) + "\n" + kPriv + "\n";
    const struct {
        const char* name;
        std::string arguments;
        std::string input;
    } cases[] = {
        {"NoSubcommand", "snmp-credentials", ""},
        {"UnknownSubcommand", "snmp-credentials show", ""},
        {"BadAddress", "snmp-credentials set 192.0.2.300 --user u --auth SHA --priv AES" + f, both},
        {"NoPriv", "snmp-credentials set 192.0.2.1 --user u --auth SHA" + f, both},
        {"DesPriv", "snmp-credentials set 192.0.2.1 --user u --auth SHA --priv DES" + f, both},
        {"Md5Auth", "snmp-credentials set 192.0.2.1 --user u --auth MD5 --priv AES" + f, both},
        {"UserTwice", "snmp-credentials set 192.0.2.1 --user u --user v --auth SHA --priv AES" + f, both},
        {"ShortPassphrase", "snmp-credentials set 192.0.2.1 --user u --auth SHA --priv AES" + f, "short\n" + both},
        {"OneLineOnly", "snmp-credentials set 192.0.2.1 --user u --auth SHA --priv AES" + f, ""},
        {"CheckWithoutFile", "snmp-credentials check", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunProgramWithInput("xodvnt-host.exe", c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(::GetFileAttributesA(file.path().c_str()), INVALID_FILE_ATTRIBUTES);
        ExpectNoPassphrase(run.output, c.name);
    }
}
