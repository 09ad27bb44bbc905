#include "snmp/challenge_layout.h"

#include <cstring>

namespace xodvnt {

void BuildHashedBlock(const uint8_t* randomDigest, const uint8_t* challenge,
                      const uint8_t* passwordDigest, uint8_t* block) {
    std::memcpy(block, randomDigest, kDigestSize);
    std::memcpy(block + kDigestSize, challenge, kChallengeSize);
    std::memcpy(block + kDigestSize + kChallengeSize, passwordDigest, kDigestSize);
}

void BuildResponse(const uint8_t* challenge, const uint8_t* randomDigest, const uint8_t* proof,
                   uint8_t* response) {
    std::memcpy(response, challenge, kChallengeSize);
    std::memcpy(response + kChallengeSize, randomDigest, kDigestSize);
    std::memcpy(response + kChallengeSize + kDigestSize, proof, kDigestSize);
}

}  // namespace xodvnt
