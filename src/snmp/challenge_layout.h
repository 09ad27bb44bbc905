// The byte layout of the scheme-1 password response, as pure code: the block
// whose digest is the proof, and the response the device receives. The device
// checks the same orders, so they never change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xodvnt {

constexpr std::size_t kDigestSize = 20;     // one SHA-1 digest
constexpr std::size_t kChallengeSize = 20;  // what the device hands out
constexpr std::size_t kResponseSize = 60;
constexpr std::size_t kHashedBlockSize = 60;

// block = random digest, challenge, password digest (20 bytes each).
void BuildHashedBlock(const uint8_t* randomDigest, const uint8_t* challenge,
                      const uint8_t* passwordDigest, uint8_t* block);

// response = challenge, random digest, proof (20 bytes each).
void BuildResponse(const uint8_t* challenge, const uint8_t* randomDigest, const uint8_t* proof,
                   uint8_t* response);

}  // namespace xodvnt
