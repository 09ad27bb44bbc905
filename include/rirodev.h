/*
 * Contract of the crypto library RIRODEV.DLL, which XODVNT.dll loads from its
 * own folder for each password-response computation and frees again.
 * Entry points are undecorated __stdcall exports. The library computes over
 * Windows CNG (bcrypt), imports system libraries only, and keeps no state
 * between calls.
 *
 * SHA1(data, length, digest): writes the standard SHA-1 digest of `length`
 *   bytes at `data` into the 20 bytes at `digest`. 0 on success. Non-zero,
 *   with nothing written, for a null `data` or `digest` (even with a length
 *   of 0), a negative length, or a failure of the platform.
 * EncryptAES_ECB(key, input, output, length): AES-128 in ECB mode over
 *   `length` bytes (a multiple of 16) with a 16-byte key. `output` may be
 *   `input` itself; otherwise the two do not overlap. 0 on success (a length
 *   of 0 writes nothing). Non-zero, with nothing written, for a null pointer,
 *   a negative length, a length that is not a whole number of blocks, or a
 *   failure of the platform. XODVNT only requires that it exists.
 */
#ifndef RIRODEV_H
#define RIRODEV_H

#include <stdint.h>

#ifdef _WIN32
#define RIRODEV_API __stdcall
#else
#define RIRODEV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define RIRODEV_SHA1_SIZE 20

typedef int32_t (RIRODEV_API *Sha1Fn)(const void* data, int32_t length, uint8_t* digest);
typedef int32_t (RIRODEV_API *EncryptAesEcbFn)(const uint8_t* key, const void* input,
                                               void* output, int32_t length);

int32_t RIRODEV_API SHA1(const void* data, int32_t length, uint8_t* digest);
int32_t RIRODEV_API EncryptAES_ECB(const uint8_t* key, const void* input, void* output,
                                   int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* RIRODEV_H */
