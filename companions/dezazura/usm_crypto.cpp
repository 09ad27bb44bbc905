#include "usm_crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <cwchar>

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
enum Slot { kHashSlots = 0, kHmacSlots = 4, kAesSlot = 8, kAesCbcSlot = 9, kSlots = 10 };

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
    const wchar_t* chaining;  // a block cipher's mode, or null
    BCRYPT_ALG_HANDLE* into;
};

BOOL CALLBACK OpenProvider(PINIT_ONCE, PVOID parameter, PVOID*) {
    OpenRequest* r = static_cast<OpenRequest*>(parameter);
    BCRYPT_ALG_HANDLE h = nullptr;
    if (::BCryptOpenAlgorithmProvider(&h, r->name, nullptr, r->flags) != 0) return FALSE;  // tried again next time
    if (r->chaining != nullptr &&
        ::BCryptSetProperty(h, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(r->chaining)),
                            ULONG((std::wcslen(r->chaining) + 1) * sizeof(wchar_t)), 0) != 0) {
        ::BCryptCloseAlgorithmProvider(h, 0);
        return FALSE;
    }
    *r->into = h;
    return TRUE;
}

BCRYPT_ALG_HANDLE Provider(int slot, const wchar_t* name, ULONG flags, const wchar_t* chaining) {
    OpenRequest request{name, flags, chaining, &g_providers.handle[slot]};
    if (!::InitOnceExecuteOnce(&g_providers.once[slot], OpenProvider, &request, nullptr)) return nullptr;
    return g_providers.handle[slot];
}

class Algorithm {
public:
    // A hash of `protocol`'s family, keyed (an HMAC) or not.
    Algorithm(AuthProtocol protocol, bool hmac)
        : handle_(Provider((hmac ? kHmacSlots : kHashSlots) + int(protocol), kSpecs[int(protocol)].algorithm,
                           hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0, nullptr)) {}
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

HmacKey::HmacKey(AuthProtocol protocol, const uint8_t* key, std::size_t length) : protocol_(protocol) {
    Algorithm algorithm(protocol, true);
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (algorithm.get() != nullptr && ::BCryptCreateHash(algorithm.get(), &handle, nullptr, 0, const_cast<PUCHAR>(key),
                                                         ULONG(length), 0) == 0) {
        keyed_ = handle;
    }
}

HmacKey::~HmacKey() {
    if (keyed_ != nullptr) ::BCryptDestroyHash(keyed_);
}

bool HmacKey::Run(const uint8_t* data, std::size_t length, std::size_t zeroAt, std::size_t zeroLength, uint8_t* out,
                  std::size_t outLength) const {
    const std::size_t digestLength = SpecOf(protocol_).digestLength;
    if (keyed_ == nullptr || outLength > digestLength || zeroAt > length || zeroLength > length - zeroAt) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (::BCryptDuplicateHash(keyed_, &hash, nullptr, 0, 0) != 0) return false;
    static const uint8_t kZeros[kLargestDigest] = {};
    // CNG takes non-const pointers but does not write through them.
    auto add = [&](const uint8_t* p, std::size_t n) {
        return n == 0 || ::BCryptHashData(hash, const_cast<PUCHAR>(p), ULONG(n), 0) == 0;
    };
    uint8_t local[kLargestDigest];
    const bool ok = add(data, zeroAt) && zeroLength <= sizeof(kZeros) && add(kZeros, zeroLength) &&
                    add(data + zeroAt + zeroLength, length - zeroAt - zeroLength) &&
                    ::BCryptFinishHash(hash, local, ULONG(digestLength), 0) == 0;
    ::BCryptDestroyHash(hash);
    if (ok) std::memcpy(out, local, outLength);
    ::SecureZeroMemory(local, sizeof(local));
    return ok;
}

bool HmacKey::Digest(const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outLength) const {
    return Run(data, length, 0, 0, out, outLength);
}

bool HmacKey::MessageMac(const uint8_t* data, std::size_t length, std::size_t macAt, uint8_t* mac) const {
    const std::size_t macLength = SpecOf(protocol_).macLength;
    return Run(data, length, macAt, macLength, mac, macLength);
}

namespace {

// The first `size` bytes of the HMAC of `data` under a key keyed just for it.
bool KeyedDigest(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length,
                 std::size_t size, std::vector<uint8_t>& mac) {
    const HmacKey keyed(protocol, key.data(), key.size());
    uint8_t local[kLargestDigest];
    const bool ok = keyed.Digest(data, length, local, size);
    if (ok) mac.assign(local, local + size);
    ::SecureZeroMemory(local, sizeof(local));
    return ok;
}

}  // namespace

bool Hmac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length, std::vector<uint8_t>& mac) {
    return KeyedDigest(protocol, key, data, length, SpecOf(protocol).digestLength, mac);
}

bool MessageMac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length,
                std::vector<uint8_t>& mac) {
    return KeyedDigest(protocol, key, data, length, SpecOf(protocol).macLength, mac);
}

bool SameMac(const uint8_t* a, const uint8_t* b, std::size_t length) {
    uint8_t differ = 0;
    for (std::size_t i = 0; i < length; ++i) differ |= uint8_t(a[i] ^ b[i]);
    return differ == 0;
}

AesCfb::AesCfb(const uint8_t key[kAesKeyLength]) {
    BCRYPT_ALG_HANDLE ecb = Provider(kAesSlot, BCRYPT_AES_ALGORITHM, 0, BCRYPT_CHAIN_MODE_ECB);
    BCRYPT_ALG_HANDLE cbc = Provider(kAesCbcSlot, BCRYPT_AES_ALGORITHM, 0, BCRYPT_CHAIN_MODE_CBC);
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (ecb != nullptr &&
        ::BCryptGenerateSymmetricKey(ecb, &handle, nullptr, 0, const_cast<PUCHAR>(key), kAesKeyLength, 0) == 0) {
        key_ = handle;
    }
    handle = nullptr;
    if (cbc != nullptr &&
        ::BCryptGenerateSymmetricKey(cbc, &handle, nullptr, 0, const_cast<PUCHAR>(key), kAesKeyLength, 0) == 0) {
        cbc_ = handle;
    }
}

AesCfb::~AesCfb() {
    if (key_ != nullptr) ::BCryptDestroyKey(key_);
    if (cbc_ != nullptr) ::BCryptDestroyKey(cbc_);
}

bool AesCfb::KeyStream(const uint8_t* input, std::size_t blocks, const uint8_t chain[kAesBlock], bool cbc,
                       uint8_t* stream) const {
    const ULONG bytes = ULONG(blocks * kAesBlock);
    ULONG written = 0;
    if (!cbc) {
        return ::BCryptEncrypt(key_, const_cast<PUCHAR>(input), bytes, nullptr, nullptr, 0, stream, bytes, &written,
                               0) == 0 &&
               written == bytes;
    }
    // CBC on a copy of the key object, made for this run: Wine's CNG keeps
    // a key's chain from one call to the next when the IV passed is the
    // same as the last call's (measured), where Windows starts from the IV.
    BCRYPT_KEY_HANDLE run = nullptr;
    if (::BCryptDuplicateKey(cbc_, &run, nullptr, 0, 0) != 0) return false;
    uint8_t iv[kAesBlock];  // CNG writes the last block back into it: a copy
    std::memcpy(iv, chain, kAesBlock);
    const NTSTATUS status = ::BCryptEncrypt(run, const_cast<PUCHAR>(input), bytes, nullptr, iv, ULONG(kAesBlock),
                                            stream, bytes, &written, 0);
    ::BCryptDestroyKey(run);
    ::SecureZeroMemory(iv, sizeof(iv));
    return status == 0 && written == bytes;
}

// CFB-128 (SP 800-38A 6.3): key stream block i is E(C[i-1]), C[0] being the
// IV. Encrypting, C[i-1] = P[i-1] ^ E(C[i-2]) is only known block by block,
// but CBC from the IV over 0, P[1], ..., P[n-1] gives exactly those blocks
// (E(0 ^ IV), then E(P[i-1] ^ E(C[i-2])) = E(C[i-1])). Decrypting, the
// cipher text is there already: ECB over IV, C[1], ..., C[n-1]. A run of
// blocks at a time, the chain carried from one run to the next; `out` may
// be `in`, so each run reads what it needs before it writes.
bool AesCfb::Run(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out, bool encrypt) const {
    if (!ready()) return false;
    uint8_t chain[kAesBlock];     // CBC's chaining value: the IV, then the last key stream block
    uint8_t previous[kAesBlock];  // the block before this run's: P (encrypting) or C (decrypting)
    uint8_t input[kAesRunBlocks * kAesBlock];
    uint8_t stream[kAesRunBlocks * kAesBlock];
    std::memcpy(chain, iv, kAesBlock);
    if (encrypt) {
        std::memset(previous, 0, kAesBlock);
    } else {
        std::memcpy(previous, iv, kAesBlock);
    }
    bool ok = true;
    for (std::size_t done = 0; done < length && ok;) {
        const std::size_t left = length - done;
        const std::size_t runBytes = left < sizeof(stream) ? left : sizeof(stream);
        const std::size_t blocks = (runBytes + kAesBlock - 1) / kAesBlock;
        // The run's input: the block before it, then each of its own but
        // the last (only whole blocks: a cut block is always the last).
        std::memcpy(input, previous, kAesBlock);
        if (blocks > 1) std::memcpy(input + kAesBlock, in + done, (blocks - 1) * kAesBlock);
        if (runBytes == blocks * kAesBlock) std::memcpy(previous, in + done + runBytes - kAesBlock, kAesBlock);
        ok = KeyStream(input, blocks, chain, encrypt, stream);
        if (!ok) break;
        std::memcpy(chain, stream + (blocks - 1) * kAesBlock, kAesBlock);
        for (std::size_t i = 0; i < runBytes; ++i) out[done + i] = uint8_t(in[done + i] ^ stream[i]);
        done += runBytes;
    }
    ::SecureZeroMemory(chain, sizeof(chain));
    ::SecureZeroMemory(previous, sizeof(previous));
    ::SecureZeroMemory(input, sizeof(input));
    ::SecureZeroMemory(stream, sizeof(stream));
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
