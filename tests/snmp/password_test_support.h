// What the password tests share: an independent SHA-1 (CryptoAPI's, not the
// crypto library under test), the checks that no secret reached a log, and a
// debug-output log file owned by one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recorder.h"

namespace xotest {

using Bytes = std::vector<uint8_t>;

// SHA-1 through CryptoAPI's own provider; throws when it cannot be had.
Bytes ReferenceSha1(const void* data, std::size_t size);
Bytes ReferenceSha1(const std::string& text);
Bytes ReferenceSha1(const Bytes& bytes);

// The forms a secret could take in a log line: the text itself, its bytes and
// its SHA-1 digest as hex (either case, with and without spaces, as a dump
// shows them) and the digest's raw bytes.
std::vector<std::string> SecretForms(const std::string& password);

// No trace line (text or format) and no dump of `recorder`, and nothing in
// `log`, holds any form of `password`. `where` names the case in failures.
void ExpectNoSecret(const Recorder& recorder, const std::string& password, const std::string& where);
void ExpectNoSecretInText(const std::string& log, const std::string& password, const std::string& where);

// A file for XoDbgOut.dll to write (XODBGOUT_FILE, set while this lives),
// removed before and after.
class DebugLogFile {
public:
    explicit DebugLogFile(const std::string& name);
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile&) = delete;
    DebugLogFile& operator=(const DebugLogFile&) = delete;
    const std::string& path() const { return path_; }
    std::string Read() const;

private:
    std::string path_;
};

}  // namespace xotest

namespace xotest {

// One verification through the export on a real SNMP library, made twice:
// on `tracedHost` (the recording debug output: its lines are returned) and
// on `loggedHost` (the real XoDbgOut.dll writing a log file). Both runs must
// give the same result, and neither log may hold a form of the password.
struct VerifyRun {
    int32_t result;
    std::vector<TraceLine> lines;
    std::string log;  // the real library's log
};
VerifyRun VerifyTwice(const std::string& tracedHost, const std::string& loggedHost,
                      const std::string& address, const char* password);

// The trace lines of the verification's paths against a real device.
// `scheme` is 0, 1, or -1 for a device without the version object.
std::vector<TraceLine> VerifiedLines(const std::string& address, int scheme, std::size_t passwordLength);
std::vector<TraceLine> RefusedLines(const std::string& address, int scheme, std::size_t passwordLength,
                                    int status);

// The device's side of scheme 1, spoken with DeZaZURA.dll directly: each
// read gives a new challenge; a response is taken only for the latest one,
// only once, and only when its proof holds `password`. `refusal` is the
// device's error-status for a refused set.
void ExpectChallengeRules(const std::string& agent, const std::string& password, int32_t refusal);

// A response built as the device checks it, from fixed random bytes.
Bytes BuildTestResponse(const Bytes& challenge, const std::string& password, uint8_t randomByte);

}  // namespace xotest
