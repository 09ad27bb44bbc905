#include "usm_crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

namespace dezazura {

template <typename T>
void WipingAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
    if (p != nullptr) ::SecureZeroMemory(p, n * sizeof(T));
    std::allocator<T>::deallocate(p, n);
}
template struct WipingAllocator<uint8_t>;

namespace {

constexpr AuthSpec kSpecs[] = {
    {BCRYPT_SHA1_ALGORITHM, 20, 12},    // usmHMACSHAAuthProtocol (HMAC-SHA-96)
    {BCRYPT_SHA256_ALGORITHM, 32, 24},  // usmHMAC192SHA256AuthProtocol
    {BCRYPT_SHA384_ALGORITHM, 48, 32},  // usmHMAC256SHA384AuthProtocol
    {BCRYPT_SHA512_ALGORITHM, 64, 48},  // usmHMAC384SHA512AuthProtocol
};

constexpr std::size_t kPasswordStream = 1048576;
constexpr std::size_t kLargestDigest = 64;

// CNG's algorithm providers, each opened once per process on first use
// (opening one costs more than a message's whole MAC) and closed when the
// module is unloaded. A provider handle may be used from any thread.
enum Slot { kHashSlots = 0, kHmacSlots = 4, kAesSlot = 8, kSlots = 9 };

struct Providers {
    INIT_ONCE once[kSlots];
    BCRYPT_ALG_HANDLE handle[kSlots];
    Providers() {
        for (int i = 0; i < kSlots; ++i) {
            ::InitOnceInitialize(&once[i]);
            handle[i] = nullptr;
        }
    }
    ~Providers() {
        for (BCRYPT_ALG_HANDLE h : handle) {
            if (h != nullptr) ::BCryptCloseAlgorithmProvider(h, 0);
        }
    }
} g_providers;

struct OpenRequest {
    const wchar_t* name;
    ULONG flags;
    bool ecb;
    BCRYPT_ALG_HANDLE* into;
};

BOOL CALLBACK OpenProvider(PINIT_ONCE, PVOID parameter, PVOID*) {
    OpenRequest* r = static_cast<OpenRequest*>(parameter);
    BCRYPT_ALG_HANDLE h = nullptr;
    if (::BCryptOpenAlgorithmProvider(&h, r->name, nullptr, r->flags) != 0) return FALSE;  // tried again next time
    if (r->ecb && ::BCryptSetProperty(h, BCRYPT_CHAINING_MODE,
                                      reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                      sizeof(BCRYPT_CHAIN_MODE_ECB), 0) != 0) {
        ::BCryptCloseAlgorithmProvider(h, 0);
        return FALSE;
    }
    *r->into = h;
    return TRUE;
}

BCRYPT_ALG_HANDLE Provider(int slot, const wchar_t* name, ULONG flags, bool ecb) {
    OpenRequest request{name, flags, ecb, &g_providers.handle[slot]};
    if (!::InitOnceExecuteOnce(&g_providers.once[slot], OpenProvider, &request, nullptr)) return nullptr;
    return g_providers.handle[slot];
}

class Algorithm {
public:
    // A hash of `protocol`'s family, keyed (an HMAC) or not.
    Algorithm(AuthProtocol protocol, bool hmac)
        : handle_(Provider((hmac ? kHmacSlots : kHashSlots) + int(protocol), kSpecs[int(protocol)].algorithm,
                           hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0, false)) {}
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_;
};

class Hash {
public:
    // A plain hash without a key, an HMAC with one.
    Hash(const Algorithm& algorithm, const uint8_t* key, std::size_t keyLength) {
        if (algorithm.get() == nullptr ||
            ::BCryptCreateHash(algorithm.get(), &handle_, nullptr, 0, const_cast<PUCHAR>(key), ULONG(keyLength), 0) != 0) {
            handle_ = nullptr;
        }
    }
    ~Hash() {
        if (handle_ != nullptr) ::BCryptDestroyHash(handle_);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    bool Add(const uint8_t* data, std::size_t length) {
        if (handle_ == nullptr) return false;
        // CNG takes a non-const pointer but does not write through it.
        return length == 0 || ::BCryptHashData(handle_, const_cast<PUCHAR>(data), ULONG(length), 0) == 0;
    }
    bool Finish(uint8_t* out, std::size_t length) {
        return handle_ != nullptr && ::BCryptFinishHash(handle_, out, ULONG(length), 0) == 0;
    }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

// A digest into a wiped local, copied out only whole.
template <typename Out>
bool FinishInto(Hash& hash, std::size_t length, Out& out) {
    uint8_t local[kLargestDigest];
    const bool ok = hash.Finish(local, length);
    if (ok) out.assign(local, local + length);
    ::SecureZeroMemory(local, sizeof(local));
    return ok;
}

}  // namespace

const AuthSpec& SpecOf(AuthProtocol protocol) { return kSpecs[int(protocol)]; }

bool PasswordToKey(AuthProtocol protocol, const std::string& password, Secret& key) {
    if (password.empty()) return false;
    const AuthSpec& spec = SpecOf(protocol);
    Algorithm algorithm(protocol, false);
    Hash hash(algorithm, nullptr, 0);
    // The stream repeats with the passphrase's period: a buffer of whole
    // passphrases, hashed as often as it fits, then the start of the rest.
    const std::size_t copies = (4096 + password.size() - 1) / password.size();
    Secret chunk;
    chunk.reserve(copies * password.size());
    for (std::size_t i = 0; i < copies; ++i) chunk.insert(chunk.end(), password.begin(), password.end());
    std::size_t left = kPasswordStream;
    while (left > 0) {
        const std::size_t now = left < chunk.size() ? left : chunk.size();
        if (!hash.Add(chunk.data(), now)) return false;
        left -= now;
    }
    return FinishInto(hash, spec.digestLength, key);
}

bool LocalizeKey(AuthProtocol protocol, const Secret& key, const std::vector<uint8_t>& engineId, Secret& localized) {
    const AuthSpec& spec = SpecOf(protocol);
    if (key.size() != spec.digestLength) return false;
    Algorithm algorithm(protocol, false);
    Hash hash(algorithm, nullptr, 0);
    if (!hash.Add(key.data(), key.size()) || !hash.Add(engineId.data(), engineId.size()) ||
        !hash.Add(key.data(), key.size())) {
        return false;
    }
    return FinishInto(hash, spec.digestLength, localized);
}

bool Hmac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length, std::vector<uint8_t>& mac) {
    const AuthSpec& spec = SpecOf(protocol);
    Algorithm algorithm(protocol, true);
    Hash hash(algorithm, key.data(), key.size());
    if (!hash.Add(data, length)) return false;
    return FinishInto(hash, spec.digestLength, mac);
}

bool MessageMac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length,
                std::vector<uint8_t>& mac) {
    std::vector<uint8_t> full;
    if (!Hmac(protocol, key, data, length, full)) return false;
    full.resize(SpecOf(protocol).macLength);
    mac = std::move(full);
    return true;
}

bool SameMac(const uint8_t* a, const uint8_t* b, std::size_t length) {
    uint8_t differ = 0;
    for (std::size_t i = 0; i < length; ++i) differ |= uint8_t(a[i] ^ b[i]);
    return differ == 0;
}

AesCfb::AesCfb(const uint8_t key[kAesKeyLength]) {
    BCRYPT_ALG_HANDLE algorithm = Provider(kAesSlot, BCRYPT_AES_ALGORITHM, 0, true);
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (algorithm != nullptr &&
        ::BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(key), kAesKeyLength, 0) == 0) {
        key_ = handle;
    }
}

AesCfb::~AesCfb() {
    if (key_ != nullptr) ::BCryptDestroyKey(key_);
}

bool AesCfb::Block(uint8_t block[kAesBlock]) const {
    uint8_t out[kAesBlock];
    ULONG written = 0;
    if (::BCryptEncrypt(key_, block, kAesBlock, nullptr, nullptr, 0, out, kAesBlock, &written, 0) != 0 ||
        written != kAesBlock) {
        return false;
    }
    std::memcpy(block, out, kAesBlock);
    ::SecureZeroMemory(out, sizeof(out));
    return true;
}

bool AesCfb::Run(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out, bool encrypt) const {
    if (key_ == nullptr) return false;
    uint8_t feedback[kAesBlock];
    std::memcpy(feedback, iv, kAesBlock);
    bool ok = true;
    for (std::size_t done = 0; done < length && ok; done += kAesBlock) {
        ok = Block(feedback);  // the keystream block
        const std::size_t n = length - done < kAesBlock ? length - done : kAesBlock;
        for (std::size_t i = 0; i < n && ok; ++i) {
            const uint8_t c = encrypt ? uint8_t(in[done + i] ^ feedback[i]) : in[done + i];
            out[done + i] = uint8_t(in[done + i] ^ feedback[i]);
            feedback[i] = c;  // the cipher text feeds the next block
        }
    }
    ::SecureZeroMemory(feedback, sizeof(feedback));
    return ok;
}

bool AesCfb::Encrypt(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out) const {
    return Run(iv, in, length, out, true);
}

bool AesCfb::Decrypt(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out) const {
    return Run(iv, in, length, out, false);
}

bool RandomBytes(uint8_t* out, std::size_t length) {
    return ::BCryptGenRandom(nullptr, out, ULONG(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

namespace {

std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2) {
        auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
        out.push_back(uint8_t(nibble(hex[0]) << 4 | nibble(hex[1])));
    }
    return out;
}

bool CfbKnownAnswer() {
    // SP 800-38A F.3.13 and F.3.14: CFB128-AES128.
    const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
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
