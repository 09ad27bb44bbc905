// Where the credentials come from: the file named by DEZAZURA_CREDENTIALS,
// else DeZaZURA.credentials.ini beside DeZaZURA.dll. Read when a context is
// made (Init), so a host's client objects made after a change see it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "credentials_file.h"

namespace dezazura {

struct CredentialsState {
    enum class Kind {
        kNone,      // no file: every agent is spoken to in v2c with Init's community
        kUsable,    // `credentials`
        kUnusable,  // a file that cannot be read or parsed: no agent is spoken to
    } kind = Kind::kNone;
    std::shared_ptr<const Credentials> credentials;
};

// The path the library reads (the variable's value, or the file beside the
// module holding `inModule`); whether it was named by the variable.
std::string CredentialsPath(const void* inModule, bool& named);
// Reads and parses the file at `path`. A missing file is kNone unless
// `named` (a file the host named must be there); `faults` says what is
// wrong with one that cannot be used.
CredentialsState ReadCredentials(const std::string& path, bool named, std::vector<CredentialsFault>& faults);

}  // namespace dezazura
