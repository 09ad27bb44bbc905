// The cryptography of SNMPv3's user-based security model, on Windows CNG:
// password to key and key localisation (RFC 3414 A.2, RFC 7860), the
// truncated HMACs that sign messages (HMAC-SHA-96 and the HMAC-SHA-2
// family), and AES-128 in CFB-128 mode (RFC 3826) built on CNG's AES-ECB,
// since CNG's own CFB mode under Wine is CFB-8. Every function writes its
// output only on success; keys live in Secret buffers, wiped when freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dezazura {

// A vector whose storage is zeroed before it is given back.
template <typename T>
struct WipingAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = WipingAllocator<U>;
    };
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    void deallocate(T* p, std::size_t n) noexcept;
};
using Secret = std::vector<uint8_t, WipingAllocator<uint8_t>>;

enum class AuthProtocol { kSha1, kSha256, kSha384, kSha512 };

struct AuthSpec {
    const wchar_t* algorithm;  // CNG's name of the hash
    std::size_t digestLength;  // the key length too
    std::size_t macLength;     // what travels in the message: 12, 24, 32 or 48 bytes
};
const AuthSpec& SpecOf(AuthProtocol protocol);

constexpr std::size_t kAesKeyLength = 16;
constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kAesRunBlocks = 32;  // the blocks one CNG call takes, on the stack

// Ku from a passphrase: the hash of 1,048,576 bytes of the passphrase
// repeated. False for an empty passphrase or a CNG failure.
bool PasswordToKey(AuthProtocol protocol, const std::string& password, Secret& key);
// Kul = H(Ku || engineID || Ku).
bool LocalizeKey(AuthProtocol protocol, const Secret& key, const std::vector<uint8_t>& engineId, Secret& localized);
// An HMAC key made into a CNG hash object once (the key's inner block
// hashed then), which each MAC duplicates: keying a new object per message
// costs more than the MAC itself. The key lives in the object until it is
// destroyed; the caller's Secret is not kept.
class HmacKey {
public:
    HmacKey(AuthProtocol protocol, const uint8_t* key, std::size_t length);
    ~HmacKey();
    HmacKey(const HmacKey&) = delete;
    HmacKey& operator=(const HmacKey&) = delete;
    bool ready() const { return keyed_ != nullptr; }
    AuthProtocol protocol() const { return protocol_; }
    // The HMAC of `data` (`length` bytes), its first `outLength` bytes (at
    // most the digest's length) into `out`; `out` is written only on success.
    bool Digest(const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outLength) const;
    // The MAC a message carries (the protocol's macLength bytes into `mac`),
    // computed over the message as if its macLength bytes at `macAt` were
    // zeros (RFC 3414 6.3.1/6.3.2): neither the message nor a copy of it is
    // changed.
    bool MessageMac(const uint8_t* data, std::size_t length, std::size_t macAt, uint8_t* mac) const;

private:
    bool Run(const uint8_t* data, std::size_t length, std::size_t zeroAt, std::size_t zeroLength, uint8_t* out,
             std::size_t outLength) const;
    AuthProtocol protocol_;
    void* keyed_ = nullptr;  // a BCRYPT_HASH_HANDLE that has hashed nothing yet
};

// The full HMAC of `data` with `key`.
bool Hmac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length, std::vector<uint8_t>& mac);
// The MAC a message carries: the HMAC cut to the protocol's macLength.
bool MessageMac(AuthProtocol protocol, const Secret& key, const uint8_t* data, std::size_t length,
                std::vector<uint8_t>& mac);
// A constant-time comparison of two MACs.
bool SameMac(const uint8_t* a, const uint8_t* b, std::size_t length);

// AES-128-CFB-128 with one key, its CNG key objects made once. Encryption
// runs as CBC over the plain text moved one block on (the CBC output is then
// CFB's key stream), decryption as ECB over the IV and the cipher text: one
// CNG call for up to kAesRunBlocks blocks instead of one a block.
class AesCfb {
public:
    explicit AesCfb(const uint8_t key[kAesKeyLength]);
    ~AesCfb();
    AesCfb(const AesCfb&) = delete;
    AesCfb& operator=(const AesCfb&) = delete;
    bool ready() const { return key_ != nullptr && cbc_ != nullptr; }
    // `out` may be `in`. Any length; the last block is cut to fit.
    bool Encrypt(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out) const;
    bool Decrypt(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out) const;

private:
    bool Run(const uint8_t iv[kAesBlock], const uint8_t* in, std::size_t length, uint8_t* out, bool encrypt) const;
    // Up to kAesRunBlocks blocks of key stream from `blocks` whole blocks
    // of `input`: CBC from `chain` when `cbc`, ECB otherwise.
    bool KeyStream(const uint8_t* input, std::size_t blocks, const uint8_t chain[kAesBlock], bool cbc,
                   uint8_t* stream) const;
    void* key_ = nullptr;  // ECB; the providers are the process's, opened once
    void* cbc_ = nullptr;  // CBC, the same key
};

// 16 random bytes, or 8 (a salt), from the system's generator.
bool RandomBytes(uint8_t* out, std::size_t length);

// The known answers, checked once per process before the first v3 message:
// SP 800-38A F.3.13 (CFB128-AES128, both ways), RFC 3414 A.3.2 (password to
// key and localisation, SHA-1) and RFC 4231 case 2 (HMAC-SHA-256). False
// when any differs: v3 then sends nothing.
bool CryptoSelfTest();

}  // namespace dezazura
