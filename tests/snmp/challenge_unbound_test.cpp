// The response when RIRODEV.DLL cannot be bound: this program is built into
// a folder without the library, and into one whose library lacks
// "EncryptAES_ECB" (the recording double). Either way: -100, the response
// untouched, no digest computed, and the library not left loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"
#include "snmp/crypto_binding.h"

namespace {

TEST(XO_UNBOUND_SUITE, GivesMinus100AndLeavesTheLibraryFreed) {
    xotest::Recorder recorder;
    const std::vector<uint8_t> challenge(20, 0x41);
    std::vector<uint8_t> response(60, 0xCC);
    xodvnt::CryptoBinding crypto;
    EXPECT_EQ(crypto.MakeChallengeResponse("Tr0ub4dor&3x", challenge.data(), response.data()), -100);
    EXPECT_EQ(response, std::vector<uint8_t>(60, 0xCC));
    EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
    // The double logs its loads, frees and each SHA1: no digest was asked for.
    const auto entries = recorder.Entries("crypto");
#ifdef XO_EXPECT_CRYPTO_DOUBLE
    EXPECT_EQ(entries, (std::vector<std::string>{"DllMain", "DllMain"}));  // loaded, then freed
#else
    EXPECT_TRUE(entries.empty());
#endif

    uint8_t digest[20];
    std::memset(digest, 0xCC, sizeof(digest));
    EXPECT_EQ(crypto.Sha1Digest("abc", 3, digest), -100);
    EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), std::vector<uint8_t>(20, 0xCC));
    crypto.UnloadCryptoLibrary();
    EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
}

}  // namespace
