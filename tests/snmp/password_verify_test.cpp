// Password verification through XODVNT's export, against the recording SNMP
// double: the calls on each context in order, every result code, the exact
// trace lines, the records handed over, and that no form of the password
// reaches the trace (nor, with the real XoDbgOut.dll, its log file).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dezazura.h"
#include "host_library.h"
#include "page_end_text.h"
#include "password_test_support.h"
#include "recorder.h"
#include "trace_words.h"

using xotest::Bytes;
using xotest::Client;
using xotest::HostLibrary;
using xotest::PageEndText;
using xotest::Recorder;
using xotest::TraceLine;
using Calls = std::vector<std::string>;
using Lines = std::vector<TraceLine>;

namespace {

constexpr int32_t kPrimary = 0x51;  // the set context Init hands out first
constexpr int32_t kSecondary = 0x52;
constexpr char kIp[] = "127.0.0.5";
constexpr char kPassword[] = "Tr0ub4dor&3x";
constexpr char kVersionOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.1.1.0";
constexpr char kChallengeOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.1.0";
constexpr char kResponseOid[] = "1.3.6.1.4.1.7391.2.4.3.7391.5.100.10.2.0";
constexpr char kPasswordOid[] = "1.3.6.1.4.1.7391.2.4.3.1240.1.6.0";

// Trace lines, as the operations write them.
const std::string kAt = std::string("IP[") + kIp + "]\n";
const TraceLine kEntry{xotest::kSnmpInfo, "VerifySnmpPassword:: " + kAt};
const TraceLine kEntry0{xotest::kSnmpInfo, "VerifySnmpPassword_Ver0:: " + kAt};
const TraceLine kEntry1{xotest::kSnmpInfo, "VerifySnmpPassword_Ver1:: " + kAt};
TraceLine Version(int v) {
    return {xotest::kSnmpInfo, "VerifySnmpPassword:: Password Version[" + std::to_string(v) + "]\n"};
}
TraceLine Length0(int n) {
    return {xotest::kSnmpInfo, "VerifySnmpPassword_Ver0:: [********],Length[" + std::to_string(n) + "]\n"};
}
TraceLine Failed0(int n) {
    return {xotest::kSnmpError, "VerifySnmpPassword_Ver0:: Verify Failed[" + std::to_string(n) + "]\n"};
}
TraceLine ChallengeFailed(int n) {
    return {xotest::kSnmpError, "VerifySnmpPassword_Ver1:: GetChallange Failed[" + std::to_string(n) + "]\n"};
}
const TraceLine kNoSuch{xotest::kSnmpInfo, "VerifySnmpPassword:: Check Version NoSuch[2]\n"};
TraceLine ProbeFailed(int n) {
    return {xotest::kSnmpError, "VerifySnmpPassword:: Check Version Failed[" + std::to_string(n) + "]\n"};
}
TraceLine ProbeValueFailed(int n) {
    return {xotest::kSnmpError,
            "VerifySnmpPassword:: Check Version Failed ( GetValueEx )[" + std::to_string(n) + "]\n"};
}
TraceLine ChallengeValueFailed(int n) {
    return {xotest::kSnmpError,
            "VerifySnmpPassword_Ver1:: GetChallange Failed ( GetValueEx )[" + std::to_string(n) + "]\n"};
}
TraceLine UnknownVersion(int v) {
    return {xotest::kSnmpSevere, "VerifySnmpPassword:: Password UnKnown Version[" + std::to_string(v) + "]\n"};
}
const TraceLine kProbeRefused{xotest::kSnmpSevere, "VerifySnmpPassword:: SetOidMess Error (Check version)\n"};
const TraceLine kRefused0{xotest::kSnmpSevere, "VerifySnmpPassword_Ver0:: SetOidMess Error\n"};
const TraceLine kRefused1{xotest::kSnmpSevere,
                          "VerifySnmpPassword_Ver1:: SetOidMess Error ( Password Ver1 Challange )\n"};
const TraceLine kTooLong0{xotest::kSnmpSevere, "VerifySnmpPassword_Ver0:: Password Length Over[255]\n"};
const TraceLine kTooLong1{xotest::kSnmpSevere, "VerifySnmpPassword_Ver1:: Password Length Over[255]\n"};
const TraceLine kCryptoMissing{xotest::kSnmpSevere, "VerifySnmpPassword_Ver1:: Crypto Library Error[RIRODEV.DLL]\n"};
const TraceLine kResponseFailed{xotest::kSnmpSevere, "VerifySnmpPassword_Ver1:: Make Response Error\n"};

// Call sequences: entry@context, S the get context, P the set context.
const Calls kProbe = {"SetAddress@S", "SetOidMess@S", "Load@S", "GetValueEx@S", "OidMessClear@S",
                      "OidMessClear@P"};
const Calls kProbeNoSuch = {"SetAddress@S", "SetOidMess@S", "Load@S", "OidMessClear@S", "OidMessClear@P"};
const Calls kScheme0 = {"SetAddress@P", "SetOidMess@P", "Load@P", "OidMessClear@P"};
const Calls kChallenge = {"SetAddress@S", "SetAddress@P", "SetOidMess@S", "Load@S", "GetValueEx@S",
                          "OidMessClear@S"};
const Calls kResponse = {"OidMessClear@P", "SetOidMess@P", "Load@P", "OidMessClear@P"};

Calls Join(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
Calls Repeat(Calls calls, const std::string& entry) {  // the one repeated Load
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (*it == entry) {
            calls.insert(it, entry);
            break;
        }
    }
    return calls;
}
Calls Without(Calls calls, const std::string& entry) {
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (*it == entry) {
            calls.erase(it);
            break;
        }
    }
    return calls;
}

xorec::ScriptedValue IntegerValue(int32_t v) { return {v, DZ_TYPE_INTEGER, 0, {}}; }
// A 64-byte challenge value: the first 20 bytes are the challenge, the rest
// must still be in the record when the response is set.
xorec::ScriptedValue ChallengeValue() {
    xorec::ScriptedValue value{64, DZ_TYPE_OCTET_STRING, 64, {}};
    for (int i = 0; i < 64; ++i) value.value[i] = uint8_t(0xC0 + i);
    return value;
}

struct VerifyCase {
    const char* name;
    std::string password;
    bool nullPassword;
    std::vector<int32_t> setOidMess;  // scripted results, in order (1 when not given)
    std::vector<int32_t> loads;       // (0 when not given)
    std::vector<int32_t> getValues;   // (0 when not given)
    std::vector<xorec::ScriptedValue> values;
    int32_t result;
    Calls calls;
    Lines lines;
};
void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

std::vector<VerifyCase> Cases() {
    const std::string pw = kPassword;
    const int n = int(pw.size());
    const std::string long256(256, 'L');
    const auto v0 = IntegerValue(0);
    const auto v1 = IntegerValue(1);
    const auto ch = ChallengeValue();
    return {
        // Scheme 0.
        {"Ver0Verified", pw, false, {}, {0, 0}, {}, {v0}, 0, Join({kProbe, kScheme0}),
         {kEntry, Version(0), kEntry0, Length0(n)}},
        {"Ver0Refused", pw, false, {}, {0, 10}, {}, {v0}, 10, Join({kProbe, kScheme0}),
         {kEntry, Version(0), kEntry0, Length0(n), Failed0(10)}},
        {"Ver0FailedThenVerified", pw, false, {}, {0, -1, 0}, {}, {v0}, 0,
         Join({kProbe, Repeat(kScheme0, "Load@P")}), {kEntry, Version(0), kEntry0, Length0(n)}},
        {"Ver0FailedTwice", pw, false, {}, {0, -1, -3}, {}, {v0}, -3, Join({kProbe, Repeat(kScheme0, "Load@P")}),
         {kEntry, Version(0), kEntry0, Length0(n), Failed0(-3)}},
        {"Ver0SetOidMessRefused", pw, false, {1, 0}, {0}, {}, {v0}, -1,
         Join({kProbe, Without(kScheme0, "Load@P")}), {kEntry, Version(0), kEntry0, Length0(n), kRefused0}},
        {"Ver0NullPassword", "", true, {}, {0, 0}, {}, {v0}, 0, Join({kProbe, kScheme0}),
         {kEntry, Version(0), kEntry0, Length0(0)}},
        {"Ver0Password255", std::string(255, 'q'), false, {}, {0, 0}, {}, {v0}, 0, Join({kProbe, kScheme0}),
         {kEntry, Version(0), kEntry0, Length0(255)}},
        {"Ver0Password256", long256, false, {}, {0}, {}, {v0}, 100, kProbe,
         {kEntry, Version(0), kEntry0, kTooLong0}},
        // The version probe.
        {"NoVersionObjectRunsScheme0", pw, false, {}, {2, 0}, {}, {}, 0, Join({kProbeNoSuch, kScheme0}),
         {kEntry, kNoSuch, kEntry0, Length0(n)}},
        {"ProbeFailedThenNoSuch", pw, false, {}, {-1, 2, 0}, {}, {}, 0,
         Join({Repeat(kProbeNoSuch, "Load@S"), kScheme0}), {kEntry, kNoSuch, kEntry0, Length0(n)}},
        {"ProbeFailedTwice", pw, false, {}, {-1, -2}, {}, {}, -2, Repeat(kProbeNoSuch, "Load@S"),
         {kEntry, ProbeFailed(-2)}},
        {"ProbeDeviceStatus", pw, false, {}, {5}, {}, {}, 5, kProbeNoSuch, {kEntry, ProbeFailed(5)}},
        {"ProbeGetValueExFails", pw, false, {}, {0}, {-4}, {}, -4, kProbe, {kEntry, ProbeValueFailed(-4)}},
        {"ProbeSetOidMessRefused", pw, false, {0}, {}, {}, {}, -1, Without(kProbeNoSuch, "Load@S"),
         {kEntry, kProbeRefused}},
        {"Version7", pw, false, {}, {0}, {}, {IntegerValue(7)}, 108, kProbe, {kEntry, Version(7), UnknownVersion(7)}},
        {"Version7LongPasswordNotLookedAt", std::string(300, 'L'), false, {}, {0}, {}, {IntegerValue(7)}, 108,
         kProbe, {kEntry, Version(7), UnknownVersion(7)}},
        {"VersionMinus1", pw, false, {}, {0}, {}, {IntegerValue(-1)}, 108, kProbe,
         {kEntry, Version(-1), UnknownVersion(-1)}},
        // Scheme 1.
        {"Ver1Verified", pw, false, {}, {0, 0, 0}, {}, {v1, ch}, 0, Join({kProbe, kChallenge, kResponse}),
         {kEntry, Version(1), kEntry1}},
        {"Ver1NullPassword", "", true, {}, {0, 0, 0}, {}, {v1, ch}, 0, Join({kProbe, kChallenge, kResponse}),
         {kEntry, Version(1), kEntry1}},
        {"Ver1ResponseRefused", pw, false, {}, {0, 0, 10}, {}, {v1, ch}, 10, Join({kProbe, kChallenge, kResponse}),
         {kEntry, Version(1), kEntry1, ChallengeFailed(10)}},
        {"Ver1ResponseFailedThenVerified", pw, false, {}, {0, 0, -1, 0}, {}, {v1, ch}, 0,
         Join({kProbe, kChallenge, Repeat(kResponse, "Load@P")}), {kEntry, Version(1), kEntry1}},
        {"Ver1ResponseFailedTwice", pw, false, {}, {0, 0, -1, -1}, {}, {v1, ch}, -1,
         Join({kProbe, kChallenge, Repeat(kResponse, "Load@P")}), {kEntry, Version(1), kEntry1, ChallengeFailed(-1)}},
        {"Ver1NoChallengeObject", pw, false, {}, {0, 2}, {}, {v1}, 2,
         Join({kProbe, Without(kChallenge, "GetValueEx@S")}), {kEntry, Version(1), kEntry1, ChallengeFailed(2)}},
        {"Ver1ChallengeFailedTwice", pw, false, {}, {0, -1, -1}, {}, {v1}, -1,
         Join({kProbe, Repeat(Without(kChallenge, "GetValueEx@S"), "Load@S")}),
         {kEntry, Version(1), kEntry1, ChallengeFailed(-1)}},
        {"Ver1ChallengeGetValueExFails", pw, false, {}, {0, 0}, {0, -3}, {v1}, -3, Join({kProbe, kChallenge}),
         {kEntry, Version(1), kEntry1, ChallengeValueFailed(-3)}},
        {"Ver1ChallengeSetOidMessRefused", pw, false, {1, 0}, {0}, {}, {v1}, -1,
         Join({kProbe, Without(Without(kChallenge, "Load@S"), "GetValueEx@S")}), {kEntry, Version(1), kEntry1, kRefused1}},
        {"Ver1ResponseSetOidMessRefused", pw, false, {1, 1, 0}, {0, 0}, {}, {v1, ch}, -1,
         Join({kProbe, kChallenge, Without(kResponse, "Load@P")}), {kEntry, Version(1), kEntry1, kRefused1}},
        {"Ver1Password256", long256, false, {}, {0}, {}, {v1}, 100, kProbe, {kEntry, Version(1), kEntry1, kTooLong1}},
    };
}

std::string ContextName(int32_t context) {
    return context == kPrimary ? "P" : context == kSecondary ? "S" : std::to_string(context);
}

// A client on `host`, its SNMP calls from construction forgotten.
class PasswordVerify : public ::testing::Test {
protected:
    explicit PasswordVerify(const char* host = "password-recorded") : library_(host) {
        recorder_.Queue(xorec::kInitContext, {kPrimary, kSecondary});
        client_ = std::make_unique<Client>(library_);
        recorder_.Clear();
    }
    void Script(const VerifyCase& c) {
        recorder_.Clear();
        for (int32_t v : c.setOidMess) recorder_.Queue(xorec::kSetOidMess, {v});
        for (int32_t v : c.loads) recorder_.Queue(xorec::kLoad, {v});
        for (int32_t v : c.getValues) recorder_.Queue(xorec::kGetValueEx, {v});
        for (const auto& v : c.values) recorder_.QueueValue(v);
    }
    int32_t Verify(const char* password, const char* ip = kIp) {
        return library_->SnmpVerifyPassword(*client_, ip, password);
    }
    Calls SnmpCalls() const {
        Calls calls;
        for (const xorec::Call& call : recorder_.Calls("snmp")) {
            calls.push_back(std::string(call.entry) + "@" + ContextName(call.args[0]));
        }
        return calls;
    }
    std::vector<xorec::Call> Records() const {  // the SetOidMess calls
        std::vector<xorec::Call> out;
        for (const xorec::Call& call : recorder_.Calls("snmp")) {
            if (std::strcmp(call.entry, "SetOidMess") == 0) out.push_back(call);
        }
        return out;
    }

    Recorder recorder_;
    HostLibrary library_;
    std::unique_ptr<Client> client_;
};

class PasswordVerifyPaths : public PasswordVerify, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(PasswordVerifyPaths, CallsResultAndTraceFollowTheDevice) {
    const VerifyCase& c = GetParam();
    Script(c);
    EXPECT_EQ(Verify(c.nullPassword ? nullptr : c.password.c_str()), c.result);
    EXPECT_EQ(SnmpCalls(), c.calls);
    EXPECT_EQ(recorder_.Traces(), c.lines);
    for (const xorec::Call& call : recorder_.Calls("snmp")) {
        if (std::strcmp(call.entry, "SetAddress") == 0) {
            EXPECT_STREQ(call.text, kIp);
        } else if (std::strcmp(call.entry, "SetOidMess") == 0) {
            EXPECT_EQ(call.args[1], 1);  // one record
        } else if (std::strcmp(call.entry, "GetValueEx") == 0) {
            EXPECT_EQ(call.args[1], 0);  // the first value
        }
    }
    xotest::ExpectNoSecret(recorder_, c.password, c.name);
}

INSTANTIATE_TEST_SUITE_P(PasswordVerify, PasswordVerifyPaths, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

Bytes Part(const uint8_t* data, std::size_t size) { return Bytes(data, data + size); }

OidMess Cleared() {
    OidMess record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

OidMess GetRecord(const char* oid) {
    OidMess record = Cleared();
    std::strcpy(record.oid, oid);
    record.valueType = DZ_TYPE_NULL;
    return record;
}

void ExpectRecord(const xorec::Call& call, const OidMess& expected, const char* what) {
    ASSERT_EQ(call.blobLength, int32_t(sizeof(OidMess))) << what;
    EXPECT_EQ(std::memcmp(call.blob, &expected, sizeof(expected)), 0) << what;
}

TEST_F(PasswordVerify, Scheme0RecordsAreClearedAndCarryThePasswordText) {
    for (const std::string& password : {std::string(kPassword), std::string(""), std::string(255, 'q')}) {
        SCOPED_TRACE("password of " + std::to_string(password.size()) + " characters");
        Script({"", "", false, {}, {0, 0}, {}, {IntegerValue(0)}, 0, {}, {}});
        ASSERT_EQ(Verify(password.c_str()), 0);
        const auto records = Records();
        ASSERT_EQ(records.size(), 2u);
        ExpectRecord(records[0], GetRecord(kVersionOid), "version probe");
        OidMess set = Cleared();
        std::strcpy(set.oid, kPasswordOid);
        std::memcpy(set.value, password.c_str(), password.size() + 1);
        set.valueLength = int32_t(password.size());
        set.valueType = DZ_TYPE_OCTET_STRING;
        ExpectRecord(records[1], set, "password set");
    }
}

// The response set reuses the challenge read's record without clearing it:
// past the 60 response bytes it still holds what the read wrote.
TEST_F(PasswordVerify, Scheme1ResponseProvesThePasswordInTheReadRecord) {
    for (const bool nullPassword : {false, true}) {
        SCOPED_TRACE(nullPassword ? "null password" : "password");
        const std::string password = nullPassword ? "" : kPassword;
        const xorec::ScriptedValue challenge = ChallengeValue();
        Script({"", "", false, {}, {0, 0, 0}, {}, {IntegerValue(1), challenge}, 0, {}, {}});
        ASSERT_EQ(Verify(nullPassword ? nullptr : password.c_str()), 0);
        const auto records = Records();
        ASSERT_EQ(records.size(), 3u);
        ExpectRecord(records[0], GetRecord(kVersionOid), "version probe");
        ExpectRecord(records[1], GetRecord(kChallengeOid), "challenge read");

        OidMess response;
        std::memcpy(&response, records[2].blob, sizeof(response));
        EXPECT_STREQ(response.oid, kResponseOid);
        EXPECT_EQ(std::memcmp(response.oid, kResponseOid, sizeof(kResponseOid)), 0);
        EXPECT_EQ(response.valueLength, 60);
        EXPECT_EQ(response.valueType, DZ_TYPE_OCTET_STRING);
        EXPECT_EQ(Part(response.value, 20), Part(challenge.value, 20));
        const Bytes passwordDigest = xotest::ReferenceSha1(password);
        std::string block(reinterpret_cast<const char*>(response.value + 20), 20);
        block.append(reinterpret_cast<const char*>(challenge.value), 20);
        block.append(reinterpret_cast<const char*>(passwordDigest.data()), 20);
        EXPECT_EQ(Part(response.value + 40, 20), xotest::ReferenceSha1(block));
        EXPECT_EQ(Bytes(response.value + 60, response.value + 64), Bytes(challenge.value + 60, challenge.value + 64));
        EXPECT_EQ(Bytes(response.value + 64, response.value + 256), Bytes(192, 0));
        EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
    }
}

TEST_F(PasswordVerify, NullAddressIsRefusedBeforeAnySnmpCall) {
    EXPECT_EQ(Verify(kPassword, nullptr), -1);
    EXPECT_TRUE(SnmpCalls().empty());
    EXPECT_EQ(recorder_.Traces(), (Lines{{xotest::kSnmpInfo, "VerifySnmpPassword:: IP[(null)]\n"},
                                         {xotest::kSnmpError, "VerifySnmpPassword:: Missing Text IP[none]\n"}}));
}

// A password without a terminator within its 255 characters is refused as
// too long after the probe, by either scheme, and never read past the limit
// and one.
TEST_F(PasswordVerify, UnterminatedPasswordIsTooLongWithoutReadingPastIt) {
    const PageEndText password(std::string(256, 'u'));
    struct Scheme {
        int32_t version;
        TraceLine entry, tooLong;
    };
    for (const Scheme& scheme : {Scheme{0, kEntry0, kTooLong0}, Scheme{1, kEntry1, kTooLong1}}) {
        SCOPED_TRACE(scheme.version);
        recorder_.Clear();
        recorder_.QueueValue(IntegerValue(scheme.version));
        EXPECT_EQ(Verify(password.get()), 100);
        EXPECT_EQ(SnmpCalls(), kProbe);
        EXPECT_EQ(recorder_.Traces(),
                  (Lines{kEntry, Version(scheme.version), scheme.entry, scheme.tooLong}));
    }
}

TEST(PasswordVerifyUnbound, NotReadyTracesAndCallsNothing) {
    Recorder recorder;
    HostLibrary library("trace-only");
    Client client(library);
    recorder.Clear();
    for (const char* ip : {kIp, static_cast<const char*>(nullptr)}) {
        recorder.Clear();
        EXPECT_EQ(library->SnmpVerifyPassword(client, ip, kPassword), -1);
        EXPECT_EQ(recorder.Traces(),
                  (Lines{{xotest::kSnmpInfo, std::string("VerifySnmpPassword:: IP[") + (ip ? ip : "(null)") + "]\n"},
                         {xotest::kSnmpSevere, "VerifySnmpPassword :: SNMP Initialize Error\n"}}));
        EXPECT_TRUE(recorder.Calls("snmp").empty());
        xotest::ExpectNoSecret(recorder, kPassword, "not ready");
    }
}

// When the response cannot be made, nothing is set, both contexts are left
// clear and the code says why.
struct CryptoCase {
    const char* name;
    const char* host;
    int32_t result;
    TraceLine line;
    Calls crypto;  // the crypto double's log
};
void PrintTo(const CryptoCase& c, std::ostream* out) { *out << c.name; }

class PasswordVerifyCrypto : public ::testing::TestWithParam<CryptoCase> {};

TEST_P(PasswordVerifyCrypto, NoResponseIsSetWithoutTheCryptoLibrary) {
    const CryptoCase& c = GetParam();
    Recorder recorder;
    recorder.Queue(xorec::kInitContext, {kPrimary, kSecondary});
    HostLibrary library(c.host);
    Client client(library);
    recorder.Clear();
    recorder.Queue(xorec::kLoad, {0, 0});
    recorder.QueueValue(IntegerValue(1));
    recorder.QueueValue(ChallengeValue());
    EXPECT_EQ(library->SnmpVerifyPassword(client, kIp, kPassword), c.result);
    Calls calls;
    for (const xorec::Call& call : recorder.Calls("snmp")) {
        calls.push_back(std::string(call.entry) + "@" + ContextName(call.args[0]));
    }
    EXPECT_EQ(calls, Join({kProbe, kChallenge, {"OidMessClear@P"}}));
    EXPECT_EQ(recorder.Traces(), (Lines{kEntry, Version(1), kEntry1, c.line}));
    EXPECT_EQ(recorder.Entries("crypto"), c.crypto);
    EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
    xotest::ExpectNoSecret(recorder, kPassword, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    PasswordVerify, PasswordVerifyCrypto,
    ::testing::Values(CryptoCase{"LibraryMissing", "recorded", 102, kCryptoMissing, {}},
                      CryptoCase{"LibraryWithoutAes", "password-noaes", 102, kCryptoMissing, {"DllMain", "DllMain"}},
                      // The password's digest is the first asked for, and the only one.
                      CryptoCase{"DigestRefused", "password-sha1fails", 101, kResponseFailed,
                                 {"DllMain", "SHA1", "DllMain"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What SHA1 returns is not read; what it writes is. A library that returns 1
// with the digest written verifies; one that returns 0 and writes nothing
// gives no response at all.
struct DigestCase {
    const char* name;
    const char* host;
    int32_t result;
    Calls snmp;
    Lines lines;
    Calls crypto;
};
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

class PasswordVerifyDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(PasswordVerifyDigest, TheDigestCountsNotTheResult) {
    const DigestCase& c = GetParam();
    Recorder recorder;
    recorder.Queue(xorec::kInitContext, {kPrimary, kSecondary});
    HostLibrary library(c.host);
    Client client(library);
    recorder.Clear();
    recorder.Queue(xorec::kLoad, {0, 0, 0});
    recorder.QueueValue(IntegerValue(1));
    recorder.QueueValue(ChallengeValue());
    EXPECT_EQ(library->SnmpVerifyPassword(client, kIp, kPassword), c.result);
    Calls calls;
    for (const xorec::Call& call : recorder.Calls("snmp")) {
        calls.push_back(std::string(call.entry) + "@" + ContextName(call.args[0]));
    }
    EXPECT_EQ(calls, c.snmp);
    EXPECT_EQ(recorder.Traces(), c.lines);
    EXPECT_EQ(recorder.Entries("crypto"), c.crypto);
    EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
    xotest::ExpectNoSecret(recorder, kPassword, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    PasswordVerify, PasswordVerifyDigest,
    ::testing::Values(DigestCase{"ResultOneWithTheDigestWritten", "password-sha1one", 0,
                                 Join({kProbe, kChallenge, kResponse}), {kEntry, Version(1), kEntry1},
                                 {"DllMain", "SHA1", "SHA1", "SHA1", "DllMain"}},
                      // The first digest is missing: nothing more is asked for.
                      DigestCase{"ResultZeroWithNothingWritten", "password-sha1silent", 101,
                                 Join({kProbe, kChallenge, {"OidMessClear@P"}}),
                                 {kEntry, Version(1), kEntry1, kResponseFailed},
                                 {"DllMain", "SHA1", "DllMain"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every path again, with the real XoDbgOut.dll writing its log to a file.
TEST(PasswordVerifyLogFile, NoPathWritesASecretToTheLog) {
    xotest::DebugLogFile log("password-paths");
    Recorder recorder;
    recorder.Queue(xorec::kInitContext, {kPrimary, kSecondary});
    {
        HostLibrary library("password-filelog");
        Client client(library);
        for (const VerifyCase& c : Cases()) {
            recorder.Clear();
            for (int32_t v : c.setOidMess) recorder.Queue(xorec::kSetOidMess, {v});
            for (int32_t v : c.loads) recorder.Queue(xorec::kLoad, {v});
            for (int32_t v : c.getValues) recorder.Queue(xorec::kGetValueEx, {v});
            for (const auto& v : c.values) recorder.QueueValue(v);
            EXPECT_EQ(library->SnmpVerifyPassword(client, kIp, c.nullPassword ? nullptr : c.password.c_str()),
                      c.result)
                << c.name;
        }
    }
    const std::string text = log.Read();
    // The log holds the paths' lines (so it was written at all) ...
    EXPECT_NE(text.find("VerifySnmpPassword_Ver1:: GetChallange Failed[10]"), std::string::npos) << text;
    EXPECT_NE(text.find("VerifySnmpPassword_Ver0:: [********],Length[12]"), std::string::npos) << text;
    // ... and no form of any case's password.
    for (const VerifyCase& c : Cases()) xotest::ExpectNoSecretInText(text, c.password, c.name);
}

}  // namespace
