/*
 * RIRODEV.DLL: SHA-1 and AES-128-ECB over Windows CNG (bcrypt), the
 * platform's own implementations. Written in C and without a DllMain of its
 * own: XODVNT.dll loads and frees it for every response, and a C++ runtime
 * linked in statically would lose a thread-local slot on each unload.
 * Every entry point checks its arguments first and writes nothing on failure.
 */
#include <windows.h>
#include <bcrypt.h>

#include "rirodev.h"

#define RIRODEV_EXPORT __declspec(dllexport)

#define AES_BLOCK 16
#define AES_KEY 16

enum {
    kOk = 0,
    kBadArgument = 1,
    kPlatformFailure = 2,
};

/* One SHA-1 over `length` bytes into `digest`, through a local copy so that a
 * failure part-way leaves the caller's output as it was. */
static int32_t HashSha1(const void* data, ULONG length, uint8_t* digest) {
    BCRYPT_ALG_HANDLE algorithm = NULL;
    BCRYPT_HASH_HANDLE hash = NULL;
    UCHAR local[RIRODEV_SHA1_SIZE];
    int32_t result = kPlatformFailure;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, NULL, 0) != 0) return result;
    if (BCryptCreateHash(algorithm, &hash, NULL, 0, NULL, 0, 0) == 0) {
        /* CNG takes a non-const pointer but does not write through it. */
        if ((length == 0 || BCryptHashData(hash, (PUCHAR)data, length, 0) == 0) &&
            BCryptFinishHash(hash, local, sizeof(local), 0) == 0) {
            CopyMemory(digest, local, sizeof(local));
            result = kOk;
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    SecureZeroMemory(local, sizeof(local));
    return result;
}

RIRODEV_EXPORT int32_t RIRODEV_API SHA1(const void* data, int32_t length, uint8_t* digest) {
    if (data == NULL || digest == NULL || length < 0) return kBadArgument;
    return HashSha1(data, (ULONG)length, digest);
}

/* The cipher text goes to a heap block first and reaches `output` only whole;
 * `output` may be `input` itself. */
RIRODEV_EXPORT int32_t RIRODEV_API EncryptAES_ECB(const uint8_t* key, const void* input, void* output,
                                                  int32_t length) {
    BCRYPT_ALG_HANDLE algorithm = NULL;
    BCRYPT_KEY_HANDLE keyHandle = NULL;
    PUCHAR cipher = NULL;
    ULONG written = 0;
    int32_t result = kPlatformFailure;
    if (key == NULL || input == NULL || output == NULL || length < 0 || length % AES_BLOCK != 0) {
        return kBadArgument;
    }
    if (length == 0) return kOk;
    cipher = (PUCHAR)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length);
    if (cipher == NULL) return kPlatformFailure;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, NULL, 0) == 0) {
        if (BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_ECB,
                              sizeof(BCRYPT_CHAIN_MODE_ECB), 0) == 0 &&
            BCryptGenerateSymmetricKey(algorithm, &keyHandle, NULL, 0, (PUCHAR)key, AES_KEY, 0) == 0) {
            if (BCryptEncrypt(keyHandle, (PUCHAR)input, (ULONG)length, NULL, NULL, 0, cipher,
                              (ULONG)length, &written, 0) == 0 &&
                written == (ULONG)length) {
                CopyMemory(output, cipher, (SIZE_T)length);
                result = kOk;
            }
            BCryptDestroyKey(keyHandle);
        }
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    SecureZeroMemory(cipher, (SIZE_T)length);
    HeapFree(GetProcessHeap(), 0, cipher);
    return result;
}
