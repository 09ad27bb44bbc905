// Seam for tests: the CryptoAPI calls behind the response's random bytes,
// replaced so that a fresh key set and a failing draw can be driven.
#pragma once

#include <windows.h>
#include <wincrypt.h>

namespace xodvnt {

struct CryptoApiCalls {
    BOOL(WINAPI* acquire)(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName,
                          DWORD providerType, DWORD flags);
    BOOL(WINAPI* generate)(HCRYPTPROV provider, DWORD length, BYTE* buffer);
    BOOL(WINAPI* release)(HCRYPTPROV provider, DWORD flags);
};

// Installs `calls` (a null member restores the system's call) and returns
// the calls that were in place.
CryptoApiCalls SetCryptoApiForTesting(CryptoApiCalls calls);

}  // namespace xodvnt
