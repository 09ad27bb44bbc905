// The simulated device's secrets, each read from a file of its own rather
// than the command line, which every process on the machine can see: an
// SNMPv3 device's two passphrases, and the device's own password.
#pragma once

#include <string>

namespace devsim {

// The largest secret file read: two passphrases with room to spare.
constexpr std::size_t kMaxPassphraseFile = 4096;

// `path` holds the auth passphrase on its first line and the privacy
// passphrase on its second (each ended by "\n" or "\r\n"; the last end of
// line may be missing), nothing else. True with both filled; false with
// `error` saying why, both untouched. The file's bytes are wiped after use,
// and `error` never holds them.
bool ReadPassphraseFile(const std::string& path, std::string& authPass, std::string& privPass, std::string& error);

// `path` holds the device's password on its one line (ended by "\n" or
// "\r\n", or not at all; an empty line is an empty password), nothing
// else; the same size limit, wiping and error rules as above.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

}  // namespace devsim
