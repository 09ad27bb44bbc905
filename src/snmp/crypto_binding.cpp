#include "snmp/crypto_binding.h"

#include <cstring>

#include "common/companion_module.h"
#include "snmp/challenge_layout.h"
#include "snmp/crypto_seams.h"

namespace xodvnt {
namespace {

constexpr char kLibraryFile[] = "RIRODEV.DLL";
constexpr DWORD kBadKeyset = 0x80090016;  // NTE_BAD_KEYSET: no key set yet for this user
constexpr DWORD kKeysetExists = 0x8009000F;  // NTE_EXISTS: made meanwhile by another caller
constexpr std::size_t kRandomSize = 20;

const CryptoApiCalls kSystemCalls = {::CryptAcquireContextA, ::CryptGenRandom,
                                     ::CryptReleaseContext};
CryptoApiCalls g_calls = kSystemCalls;

// A CryptoAPI context for the length of one draw.
struct CryptContextTraits {
    using Type = HCRYPTPROV;
    static Type Invalid() noexcept { return 0; }
    static void Close(Type provider) noexcept { g_calls.release(provider, 0); }
};
using UniqueCryptContext = UniqueResource<CryptContextTraits>;

// The default provider of type PROV_RSA_FULL; on a fresh profile it has no
// key set yet, and only that error is worth the second try. Two first
// computations at once (two threads or processes on a new profile) both find
// no key set and both try to make it: the one that loses hears that it
// exists, and then opens the one the other made.
UniqueCryptContext AcquireContext() {
    HCRYPTPROV provider = 0;
    if (g_calls.acquire(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) {
        return UniqueCryptContext(provider);
    }
    if (::GetLastError() != kBadKeyset) return UniqueCryptContext();
    provider = 0;
    if (g_calls.acquire(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
        return UniqueCryptContext(provider);
    }
    if (::GetLastError() != kKeysetExists) return UniqueCryptContext();
    provider = 0;
    if (g_calls.acquire(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) {
        return UniqueCryptContext(provider);
    }
    return UniqueCryptContext();
}

// Secrets and the random bytes do not outlive the computation on the stack.
template <std::size_t N>
struct WipedBytes {
    uint8_t bytes[N] = {};
    ~WipedBytes() { ::SecureZeroMemory(bytes, sizeof(bytes)); }
};

}  // namespace

CryptoApiCalls SetCryptoApiForTesting(CryptoApiCalls calls) {
    const CryptoApiCalls old = g_calls;
    g_calls.acquire = calls.acquire != nullptr ? calls.acquire : kSystemCalls.acquire;
    g_calls.generate = calls.generate != nullptr ? calls.generate : kSystemCalls.generate;
    g_calls.release = calls.release != nullptr ? calls.release : kSystemCalls.release;
    return old;
}

CryptoBinding::~CryptoBinding() = default;  // the owner frees a library still held

int32_t CryptoBinding::LoadCryptoLibrary() {
    library.reset(LoadCompanion(kLibraryFile));
    if (!library) return 0;
    return ResolveCryptoEntryPoints(library.get(), entries) == nullptr ? 1 : 0;
}

void CryptoBinding::UnloadCryptoLibrary() {
    library.reset();
    entries = CryptoEntryPoints{};
}

int32_t CryptoBinding::Sha1Digest(const void* data, int32_t length, uint8_t* digest) {
    if (!library && LoadCryptoLibrary() == 0) return kCryptoUnbound;
    if (entries.SHA1 == nullptr) return kCryptoUnbound;  // loaded, but without the entry point
    if (digest == nullptr) return kDigestNoOutput;
    // The digest goes into a wiped buffer first: a library that refuses
    // writes nothing, and a digest it did not write must not go into a
    // response. All zeros is taken as unwritten (a real digest is all zeros
    // once in 2^160).
    WipedBytes<kDigestSize> written;
    entries.SHA1(data, length, written.bytes);
    static constexpr uint8_t kUnwritten[kDigestSize] = {};
    if (std::memcmp(written.bytes, kUnwritten, kDigestSize) == 0) return kDigestNotWritten;
    std::memcpy(digest, written.bytes, kDigestSize);
    return 0;
}

int32_t CryptoBinding::MakeChallengeResponse(const char* password, const uint8_t* challenge,
                                             uint8_t* response) {
    struct UnloadOnReturn {
        CryptoBinding& binding;
        ~UnloadOnReturn() { binding.UnloadCryptoLibrary(); }
    } unload{*this};

    if (LoadCryptoLibrary() == 0) return kCryptoUnbound;

    WipedBytes<kDigestSize> passwordDigest;
    const int32_t passwordLength = static_cast<int32_t>(std::strlen(password));
    if (Sha1Digest(password, passwordLength, passwordDigest.bytes) != 0) return kResponseFailed;

    WipedBytes<kRandomSize> random;
    {
        UniqueCryptContext context = AcquireContext();
        if (!context) return kResponseFailed;
        if (!g_calls.generate(context.get(), kRandomSize, random.bytes)) return kResponseFailed;
    }

    WipedBytes<kDigestSize> randomDigest;
    if (Sha1Digest(random.bytes, kRandomSize, randomDigest.bytes) != 0) return kResponseFailed;

    WipedBytes<kHashedBlockSize> block;
    BuildHashedBlock(randomDigest.bytes, challenge, passwordDigest.bytes, block.bytes);
    uint8_t proof[kDigestSize];
    if (Sha1Digest(block.bytes, kHashedBlockSize, proof) != 0) return kResponseFailed;

    BuildResponse(challenge, randomDigest.bytes, proof, response);
    return kResponseWritten;
}

}  // namespace xodvnt
