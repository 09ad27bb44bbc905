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
    const AuthSpec& profile = SpecOf(protocol);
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
    return FinishInto(hash, profile.digestLength, key);
}

bool LocalizeKey(AuthProtocol protocol, const Secret& key, const std::vector<uint8_t>& engineId, Secret& localized) {
    const AuthSpec& profile = SpecOf(protocol);
    if (key.size() != profile.digestLength) return false;
    Algorithm algorithm(protocol, false);
    Hash hash(algorithm, nullptr, 0);
    if (!hash.Add(key.data(), key.size()) || !hash.Add(engineId.data(), engineId.size()) ||
        !hash.Add(key.data(), key.size())) {
        return false;
    }
    return FinishInto(hash, profile.digestLength, localized);
}

bool Hmac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length, std::vector<uint8_t>& mac) {
    const AuthSpec& profile = SpecOf(protocol);
    Algorithm algorithm(protocol, true);
    Hash hash(algorithm, key.data(), key.size());
    if (!hash.Add(data, length)) return false;
    return FinishInto(hash, profile.digestLength, mac);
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

}  // namespace dezazura
