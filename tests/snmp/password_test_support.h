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
