// The scheme-1 response as the library's own code builds it (linked in), with
// the real RIRODEV.DLL beside this program: the layout, fresh random bytes,
// a proof that a holder of the password can recompute, the CryptoAPI retry
// on a fresh key set and a failing draw (through the CryptoAPI seam), and
// the crypto library freed after every computation.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "password_test_support.h"
#include "snmp/challenge_layout.h"
#include "snmp/crypto_binding.h"
#include "snmp/crypto_seams.h"

using xotest::Bytes;
using xotest::ReferenceSha1;

namespace {

Bytes Pattern(uint8_t first, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = uint8_t(first + i * 7);
    return out;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from + size));
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool CryptoLibraryLoaded() { return ::GetModuleHandleA("RIRODEV.DLL") != nullptr; }

TEST(ChallengeLayout, FieldsGoInTheirFixedOrders) {
    const Bytes randomDigest = Pattern(0x10, 20);
    const Bytes challenge = Pattern(0x80, 20);
    const Bytes passwordDigest = Pattern(0xE0, 20);
    const Bytes proof = Pattern(0x33, 20);

    Bytes block(60, 0xCC);
    xodvnt::BuildHashedBlock(randomDigest.data(), challenge.data(), passwordDigest.data(), block.data());
    EXPECT_EQ(block, Join({randomDigest, challenge, passwordDigest}));

    Bytes response(64, 0xCC);  // four bytes past the end stay as they were
    xodvnt::BuildResponse(challenge.data(), randomDigest.data(), proof.data(), response.data());
    EXPECT_EQ(response, Join({challenge, randomDigest, proof, Bytes(4, 0xCC)}));
}

// The device's check: the proof over (random digest, challenge, password
// digest), with the random digest taken from the response itself.
void ExpectProvesPassword(const Bytes& response, const Bytes& challenge, const std::string& password) {
    ASSERT_EQ(response.size(), 60u);
    EXPECT_EQ(Slice(response, 0, 20), challenge);
    const Bytes block = Join({Slice(response, 20, 20), Slice(response, 0, 20), ReferenceSha1(password)});
    EXPECT_EQ(Slice(response, 40, 20), ReferenceSha1(block));
}

TEST(ChallengeResponse, ProvesThePasswordToItsHolder) {
    const std::string passwords[] = {
        "", "a", "Tr0ub4dor&3x", std::string(255, 'p'), std::string("\xA5\x01\xFF\x80 sp", 7),
    };
    const Bytes challenge = Pattern(0x41, 20);
    for (const std::string& password : passwords) {
        SCOPED_TRACE("password of " + std::to_string(password.size()) + " characters");
        Bytes response(60, 0xCC);
        xodvnt::CryptoBinding crypto;
        EXPECT_EQ(crypto.MakeChallengeResponse(password.c_str(), challenge.data(), response.data()), 1);
        ExpectProvesPassword(response, challenge, password);
        // A different password gives a proof the device refuses.
        const Bytes other = Join({Slice(response, 20, 20), challenge, ReferenceSha1(password + "x")});
        EXPECT_NE(Slice(response, 40, 20), ReferenceSha1(other));
        EXPECT_FALSE(CryptoLibraryLoaded());
    }
}

TEST(ChallengeResponse, EachComputationDrawsFreshRandomBytes) {
    const Bytes challenge = Pattern(0x07, 20);
    Bytes first(60), second(60);
    xodvnt::CryptoBinding crypto;  // one object, used twice
    ASSERT_EQ(crypto.MakeChallengeResponse("Tr0ub4dor&3x", challenge.data(), first.data()), 1);
    ASSERT_EQ(crypto.MakeChallengeResponse("Tr0ub4dor&3x", challenge.data(), second.data()), 1);
    EXPECT_EQ(Slice(first, 0, 20), Slice(second, 0, 20));
    EXPECT_NE(Slice(first, 20, 20), Slice(second, 20, 20));
    EXPECT_NE(Slice(first, 40, 20), Slice(second, 40, 20));
    ExpectProvesPassword(second, challenge, "Tr0ub4dor&3x");
}

TEST(ChallengeResponse, Sha1DigestLoadsOnDemandAndNeedsAnOutput) {
    xodvnt::CryptoBinding crypto;
    uint8_t digest[20];
    EXPECT_EQ(crypto.Sha1Digest("abc", 3, nullptr), -102);
    EXPECT_TRUE(CryptoLibraryLoaded());  // bound first, then the output checked
    EXPECT_EQ(crypto.Sha1Digest("abc", 3, digest), 0);
    EXPECT_EQ(Bytes(digest, digest + 20), ReferenceSha1(std::string("abc")));
    // The library's own refusal is a failure, not a digest.
    std::memset(digest, 0xCC, sizeof(digest));
    EXPECT_EQ(crypto.Sha1Digest("abc", -1, digest), -101);
    EXPECT_EQ(Bytes(digest, digest + 20), Bytes(20, 0xCC));
    crypto.UnloadCryptoLibrary();
    EXPECT_FALSE(CryptoLibraryLoaded());
}

// The CryptoAPI as the seam plays it: each call logged, results scripted.
struct FakeCryptoApi {
    struct Acquire {
        std::string container;  // "(null)" for none
        std::string provider;
        DWORD type;
        DWORD flags;
    };
    std::vector<Acquire> acquires;
    std::vector<std::string> order;
    std::vector<DWORD> acquireErrors;  // one per call: 0 succeeds, else fails with it
    bool drawFails = false;
    std::vector<HCRYPTPROV> released;
    std::vector<DWORD> releaseFlags;
};
FakeCryptoApi* g_fake = nullptr;
constexpr HCRYPTPROV kFakeProvider = 0x5EED;
constexpr uint8_t kDrawnByte = 0x3C;

BOOL WINAPI FakeAcquire(HCRYPTPROV* provider, LPCSTR container, LPCSTR name, DWORD type, DWORD flags) {
    const std::size_t call = g_fake->acquires.size();
    g_fake->acquires.push_back({container ? container : "(null)", name ? name : "(null)", type, flags});
    g_fake->order.push_back("acquire");
    const DWORD error = call < g_fake->acquireErrors.size() ? g_fake->acquireErrors[call] : 0;
    if (error != 0) {
        ::SetLastError(error);
        return FALSE;
    }
    *provider = kFakeProvider;
    return TRUE;
}

BOOL WINAPI FakeGenerate(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    g_fake->order.push_back(provider == kFakeProvider ? "generate" : "generate(other context)");
    if (g_fake->drawFails) {
        ::SetLastError(NTE_FAIL);
        return FALSE;
    }
    std::memset(buffer, kDrawnByte, length);
    return TRUE;
}

BOOL WINAPI FakeRelease(HCRYPTPROV provider, DWORD flags) {
    g_fake->order.push_back("release");
    g_fake->released.push_back(provider);
    g_fake->releaseFlags.push_back(flags);
    return TRUE;
}

class ChallengeResponseCryptoApi : public ::testing::Test {
protected:
    ChallengeResponseCryptoApi() {
        g_fake = &fake_;
        old_ = xodvnt::SetCryptoApiForTesting({FakeAcquire, FakeGenerate, FakeRelease});
    }
    ~ChallengeResponseCryptoApi() override {
        xodvnt::SetCryptoApiForTesting(old_);
        g_fake = nullptr;
    }
    FakeCryptoApi fake_;
    xodvnt::CryptoApiCalls old_{};
};

TEST_F(ChallengeResponseCryptoApi, FreshKeySetIsRetriedOnceAndNothingElseIs) {
    constexpr DWORD kBadKeyset = 0x80090016;
    constexpr DWORD kKeysetExists = 0x8009000F;  // another caller made it between our two calls
    struct Case {
        const char* name;
        std::vector<DWORD> acquireErrors;
        int32_t result;
        std::vector<DWORD> flags;  // of each acquire, in order
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"acquired at once", {0}, 1, {0}, {"acquire", "generate", "release"}},
        {"fresh key set, then made", {kBadKeyset, 0}, 1, {0, CRYPT_NEWKEYSET},
         {"acquire", "acquire", "generate", "release"}},
        {"fresh key set, made neither", {kBadKeyset, kBadKeyset}, 0, {0, CRYPT_NEWKEYSET},
         {"acquire", "acquire"}},
        {"fresh key set, then another error", {kBadKeyset, ERROR_ACCESS_DENIED}, 0, {0, CRYPT_NEWKEYSET},
         {"acquire", "acquire"}},
        {"fresh key set, made meanwhile by another caller", {kBadKeyset, kKeysetExists, 0}, 1,
         {0, CRYPT_NEWKEYSET, 0}, {"acquire", "acquire", "acquire", "generate", "release"}},
        {"fresh key set, made meanwhile, still not opened", {kBadKeyset, kKeysetExists, kBadKeyset}, 0,
         {0, CRYPT_NEWKEYSET, 0}, {"acquire", "acquire", "acquire"}},
        {"another error", {DWORD(NTE_PROV_TYPE_NOT_DEF)}, 0, {0}, {"acquire"}},
        {"access denied", {ERROR_ACCESS_DENIED}, 0, {0}, {"acquire"}},
    };
    const Bytes challenge = Pattern(0x90, 20);
    const std::string password = "Tr0ub4dor&3x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeCryptoApi{};
        fake_.acquireErrors = c.acquireErrors;
        Bytes response(60, 0xCC);
        xodvnt::CryptoBinding crypto;
        EXPECT_EQ(crypto.MakeChallengeResponse(password.c_str(), challenge.data(), response.data()), c.result);
        EXPECT_EQ(fake_.order, c.order);
        ASSERT_EQ(fake_.acquires.size(), c.flags.size());
        for (std::size_t i = 0; i < c.flags.size(); ++i) {
            EXPECT_EQ(fake_.acquires[i].flags, c.flags[i]) << i;
            EXPECT_EQ(fake_.acquires[i].type, DWORD(PROV_RSA_FULL)) << i;
            EXPECT_EQ(fake_.acquires[i].container, "(null)") << i;
            EXPECT_EQ(fake_.acquires[i].provider, "(null)") << i;
        }
        if (c.result == 1) {
            EXPECT_EQ(fake_.released, std::vector<HCRYPTPROV>{kFakeProvider});
            EXPECT_EQ(fake_.releaseFlags, std::vector<DWORD>{0});
            // The drawn bytes are the random digest's only source.
            EXPECT_EQ(Slice(response, 20, 20), ReferenceSha1(Bytes(20, kDrawnByte)));
            ExpectProvesPassword(response, challenge, password);
        } else {
            EXPECT_TRUE(fake_.released.empty());
            EXPECT_EQ(response, Bytes(60, 0xCC));
        }
        EXPECT_FALSE(CryptoLibraryLoaded());
    }
}

TEST_F(ChallengeResponseCryptoApi, FailingDrawReleasesTheContextAndWritesNothing) {
    fake_.drawFails = true;
    const Bytes challenge = Pattern(0x90, 20);
    Bytes response(60, 0xCC);
    xodvnt::CryptoBinding crypto;
    EXPECT_EQ(crypto.MakeChallengeResponse("Tr0ub4dor&3x", challenge.data(), response.data()), 0);
    EXPECT_EQ(fake_.order, (std::vector<std::string>{"acquire", "generate", "release"}));
    EXPECT_EQ(fake_.released, std::vector<HCRYPTPROV>{kFakeProvider});
    EXPECT_EQ(response, Bytes(60, 0xCC));
    EXPECT_FALSE(CryptoLibraryLoaded());
}

// With the drawn bytes fixed, the whole response is known in advance.
TEST_F(ChallengeResponseCryptoApi, ResponseIsExactlyTheDigestsInOrder) {
    const Bytes challenge = Pattern(0x01, 20);
    for (const std::string& password : {std::string(""), std::string("Tr0ub4dor&3x")}) {
        SCOPED_TRACE("password of " + std::to_string(password.size()) + " characters");
        Bytes response(60, 0xCC);
        xodvnt::CryptoBinding crypto;
        ASSERT_EQ(crypto.MakeChallengeResponse(password.c_str(), challenge.data(), response.data()), 1);
        const Bytes randomDigest = ReferenceSha1(Bytes(20, kDrawnByte));
        const Bytes proof = ReferenceSha1(Join({randomDigest, challenge, ReferenceSha1(password)}));
        EXPECT_EQ(response, Join({challenge, randomDigest, proof}));
    }
}

}  // namespace
