// Passphrases at rest: DPAPI blobs (CryptProtectData, machine scope, with
// the library's fixed entropy), so the credentials file never holds one in
// plain text. On Windows only this machine can open them; under Wine DPAPI
// uses fixed keys, so there a blob protects nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usm_crypto.h"

namespace dezazura {

bool ProtectSecret(const uint8_t* data, std::size_t length, std::vector<uint8_t>& blob);
// The passphrase in a blob; false for a blob this machine cannot open.
bool UnprotectSecret(const std::vector<uint8_t>& blob, Secret& out);

}  // namespace dezazura
