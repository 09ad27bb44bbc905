// The two entry points of RIRODEV.DLL as typed slots, and the one table that
// resolves them by name. Header-only, so that whoever binds the library (the
// client object's crypto binding, the benchmarks) resolves it the same way.
#pragma once

#include <windows.h>

#include "entry_points.h"
#include "rirodev.h"

namespace xodvnt {

struct CryptoEntryPoints {
    Sha1Fn SHA1 = nullptr;
    EncryptAesEcbFn EncryptAES_ECB = nullptr;
};

// Fills every slot of `entries` (null where missing); returns null when both
// were found, otherwise the first name missing.
inline const char* ResolveCryptoEntryPoints(HMODULE module, CryptoEntryPoints& entries) noexcept {
    const EntryPoint table[] = {
        {"SHA1", &entries.SHA1},
        {"EncryptAES_ECB", &entries.EncryptAES_ECB},
    };
    return ResolveEntryPoints(module, table);
}

}  // namespace xodvnt
