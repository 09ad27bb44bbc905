// The SNMPv3 device's two passphrases, read from a file of their own rather
// than the command line, which every process on the machine can see.
#pragma once

#include <string>

namespace devsim {

// The largest passphrase file read: two passphrases with room to spare.
constexpr std::size_t kMaxPassphraseFile = 4096;

// `path` holds the auth passphrase on its first line and the privacy
// passphrase on its second (each ended by "\n" or "\r\n"; the last end of
// line may be missing), nothing else. True with both filled; false with
// `error` saying why, both untouched. The file's bytes are wiped after use,
// and `error` never holds them.
bool ReadPassphraseFile(const std::string& path, std::string& authPass, std::string& privPass, std::string& error);

}  // namespace devsim
