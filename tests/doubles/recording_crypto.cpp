// Recording double of the crypto library: its loads and frees (DllMain) and
// each SHA1 call go to the shared log. XO_CRYPTO_WITHOUT_AES leaves
// "EncryptAES_ECB" out; XO_CRYPTO_SHA1_FAILS makes SHA1 refuse every call,
// XO_CRYPTO_SHA1_ONE return 1 with the digest written, XO_CRYPTO_SHA1_SILENT
// return 0 with nothing written. Its digest is a fixed pattern, not SHA-1.
#include <cstring>

#include "recorder_client.h"
#include "rirodev.h"

#define EXPORT extern "C" __declspec(dllexport)

// Whether SHA1 writes its digest, and what it returns.
#if defined(XO_CRYPTO_SHA1_FAILS)
constexpr bool kWritesDigest = false;
constexpr int32_t kSha1Result = 1;
#elif defined(XO_CRYPTO_SHA1_SILENT)
constexpr bool kWritesDigest = false;
constexpr int32_t kSha1Result = 0;
#elif defined(XO_CRYPTO_SHA1_ONE)
constexpr bool kWritesDigest = true;
constexpr int32_t kSha1Result = 1;
#else
constexpr bool kWritesDigest = true;
constexpr int32_t kSha1Result = 0;
#endif

EXPORT int32_t RIRODEV_API SHA1(const void*, int32_t length, uint8_t* digest) {
    if (xorec::Call* call = xorec::NewCall("crypto", "SHA1")) call->args[0] = length;
    if (kWritesDigest && digest != nullptr) std::memset(digest, 0x5A, RIRODEV_SHA1_SIZE);
    return kSha1Result;
}

#ifndef XO_CRYPTO_WITHOUT_AES
EXPORT int32_t RIRODEV_API EncryptAES_ECB(const uint8_t*, const void*, void*, int32_t) { return 1; }
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) {
        if (xorec::Call* call = xorec::NewCall("crypto", "DllMain")) call->args[0] = int32_t(reason);
    }
    return TRUE;
}
