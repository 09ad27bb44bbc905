// The known-answer self-test of the SNMPv3 cryptography, run once per
// process before the first v3 message (usm_crypto.h). It is part of the
// library itself, not of the shared parts, so that a test build can break
// one answer.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "usm_crypto.h"

namespace dezazura {

namespace {

std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2) {
        auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
        out.push_back(uint8_t(nibble(hex[0]) << 4 | nibble(hex[1])));
    }
    return out;
}

// A test build breaks one known answer, to show what a failed self-test does.
#ifdef XO_DEZAZURA_BREAK_SELF_TEST
constexpr char kCfbKey[] = "2b7e151628aed2a6abf7158809cf4f3d";
#else
constexpr char kCfbKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
#endif

bool CfbKnownAnswer() {
    // SP 800-38A F.3.13 and F.3.14: CFB128-AES128.
    const std::vector<uint8_t> key = FromHex(kCfbKey);
    const std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::vector<uint8_t> cipher = FromHex(
        "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    AesCfb aes(key.data());
    std::vector<uint8_t> out(plain.size());
    if (!aes.Encrypt(iv.data(), plain.data(), plain.size(), out.data()) || out != cipher) return false;
    if (!aes.Decrypt(iv.data(), cipher.data(), cipher.size(), out.data()) || out != plain) return false;
    // A message is rarely whole blocks: the cut last block.
    return aes.Encrypt(iv.data(), plain.data(), 21, out.data()) &&
           std::equal(out.begin(), out.begin() + 21, cipher.begin());
}

bool KeyKnownAnswer() {
    // RFC 3414 A.3.2: "maplesyrup" and the engine 00..02, SHA-1.
    Secret ku;
    Secret kul;
    const std::vector<uint8_t> engine = FromHex("000000000000000000000002");
    const std::vector<uint8_t> expected = FromHex("6695febc9288e36282235fc7151f128497b38f3f");
    return PasswordToKey(AuthProtocol::kSha1, "maplesyrup", ku) && LocalizeKey(AuthProtocol::kSha1, ku, engine, kul) &&
           std::equal(kul.begin(), kul.end(), expected.begin(), expected.end());
}

bool HmacKnownAnswer() {
    // RFC 4231 test case 2.
    const char kKey[] = "Jefe";
    const char kData[] = "what do ya want for nothing?";
    const Secret key(kKey, kKey + 4);
    std::vector<uint8_t> mac;
    return Hmac(AuthProtocol::kSha256, key, reinterpret_cast<const uint8_t*>(kData), sizeof(kData) - 1, mac) &&
           mac == FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

INIT_ONCE g_selfTestOnce = INIT_ONCE_STATIC_INIT;
bool g_selfTestPassed = false;

BOOL CALLBACK RunSelfTest(PINIT_ONCE, PVOID, PVOID*) {
    try {
        g_selfTestPassed = CfbKnownAnswer() && KeyKnownAnswer() && HmacKnownAnswer();
    } catch (...) {
        return FALSE;  // out of memory: tried again at the next message
    }
    return TRUE;
}

}  // namespace

bool CryptoSelfTest() {
    if (!::InitOnceExecuteOnce(&g_selfTestOnce, RunSelfTest, nullptr, nullptr)) return false;
    return g_selfTestPassed;
}

}  // namespace dezazura
