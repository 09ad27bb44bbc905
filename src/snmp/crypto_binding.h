// The crypto library RIRODEV.DLL, bound for one response computation: loaded
// at its start, freed before it returns.
#pragma once

#include <windows.h>

#include <cstdint>

#include "crypto_entry_points.h"
#include "rirodev.h"
#include "unique_resource.h"

namespace xodvnt {

// Results of MakeChallengeResponse.
constexpr int32_t kResponseWritten = 1;
constexpr int32_t kResponseFailed = 0;       // random source or a digest failed
constexpr int32_t kCryptoUnbound = -100;     // the library could not be bound
// Results of Sha1Digest besides 0 and kCryptoUnbound.
constexpr int32_t kDigestNotWritten = -101;  // SHA1 left its output as it was
constexpr int32_t kDigestNoOutput = -102;

class CryptoBinding {
public:
    CryptoBinding() = default;
    virtual ~CryptoBinding();
    CryptoBinding(const CryptoBinding&) = delete;
    CryptoBinding& operator=(const CryptoBinding&) = delete;

    // Writes the 60-byte response to `challenge` (20 bytes) for `password`
    // (NUL-terminated, at most 255 characters) and returns kResponseWritten;
    // otherwise returns kResponseFailed or kCryptoUnbound and leaves
    // `response` untouched. The library is freed again on every path.
    int32_t MakeChallengeResponse(const char* password, const uint8_t* challenge,
                                  uint8_t* response);

    // 1 when the library is loaded and both entry points resolved, else 0
    // (a library that loaded stays held until UnloadCryptoLibrary).
    int32_t LoadCryptoLibrary();
    // 0 with the digest written; kCryptoUnbound, kDigestNoOutput, or
    // kDigestNotWritten (with `digest` untouched) when SHA1 wrote nothing.
    // What SHA1 returns is not read: libraries differ in what they return.
    int32_t Sha1Digest(const void* data, int32_t length, uint8_t* digest);
    void UnloadCryptoLibrary();

private:
    UniqueModule library;
    CryptoEntryPoints entries;
};

}  // namespace xodvnt
