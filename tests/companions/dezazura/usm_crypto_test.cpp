// SNMPv3's cryptography against published answers: RFC 3414 A.3.2 (and the
// same passphrase and engine through each SHA-2 hash, as RFC 7860 defines
// the keys, the answers computed independently with Python's hashlib),
// RFC 2202 and RFC 4231 for the HMACs and the lengths a message carries,
// and SP 800-38A F.3.13/F.3.14 for AES-128-CFB-128.
#include <windows.h>
#include <bcrypt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usm_crypto.h"

using dezazura::AuthProtocol;
using dezazura::Secret;

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Hex(const uint8_t* data, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}
template <typename Bytes>
std::string Hex(const Bytes& bytes) {
    return Hex(bytes.data(), bytes.size());
}

struct KeyCase {
    const char* name;
    AuthProtocol protocol;
    const char* ku;
    const char* kul;
    std::size_t macLength;
    const char* jefeHmac;  // HMAC("Jefe", "what do ya want for nothing?")
};

const KeyCase kKeyCases[] = {
    {"SHA-1", AuthProtocol::kSha1, "9fb5cc0381497b3793528939ff788d5d79145211",
     "6695febc9288e36282235fc7151f128497b38f3f", 12, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"SHA-256", AuthProtocol::kSha256, "ab51014d1e077f6017df2b12bee5f5aa72993177e9bb569c4dff5a4ca0b4afac",
     "8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b", 24,
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"SHA-384", AuthProtocol::kSha384,
     "e06eccdf2c68a06ed034723c9c26e0db3b669e1e2efed49150b55377a2e98f383c86fb836857444654b287c93f51ff64",
     "3b298f16164a11184279d5432bf169e2d2a48307de02b3d3f7e2b4f36eb6f0455a53689a3937eea07319a633d2ccba78", 32,
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
    {"SHA-512", AuthProtocol::kSha512,
     "7e4396de5aadc77be853819b98c9406265b3a9c37cc3176569847a4e4f6fba63dd3a73d04924d31a63f95a601f9385af"
     "6be4ed1b37f87d040f7c6ed6f8d38a91",
     "22a5a36cedfcc085807a128d7bc6c2382167ad6c0dbc5fdff856740f3d84c099ad1ea87a8db096714d9788bd544047c9"
     "021e4229ce27e4c0a69250adfcffbb0b",
     48,
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
     "caeab1a34d4a6b4b636e070a38bce737"},
};

}  // namespace

TEST(UsmCrypto, PasswordToKeyAndLocalisationGiveThePublishedKeys) {
    const std::vector<uint8_t> engine = FromHex("000000000000000000000002");
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        Secret ku;
        ASSERT_TRUE(dezazura::PasswordToKey(c.protocol, "maplesyrup", ku));
        EXPECT_EQ(Hex(ku), c.ku);
        Secret kul;
        ASSERT_TRUE(dezazura::LocalizeKey(c.protocol, ku, engine, kul));
        EXPECT_EQ(Hex(kul), c.kul);
        // Another engine, another key: a key learnt from one device opens no other.
        Secret other;
        ASSERT_TRUE(dezazura::LocalizeKey(c.protocol, ku, FromHex("000000000000000000000003"), other));
        EXPECT_NE(Hex(other), c.kul);
    }
}

TEST(UsmCrypto, KeysAreRefusedForNothingAndLeaveTheOutputAlone) {
    Secret key(5, 0xEE);
    EXPECT_FALSE(dezazura::PasswordToKey(AuthProtocol::kSha256, "", key));
    EXPECT_EQ(Hex(key), "eeeeeeeeee");
    // A key of another protocol's length is not localised.
    Secret sha1Key(20, 1);
    EXPECT_FALSE(dezazura::LocalizeKey(AuthProtocol::kSha256, sha1Key, FromHex("8000000001"), key));
    EXPECT_EQ(Hex(key), "eeeeeeeeee");
}

TEST(UsmCrypto, HmacsAndTheLengthAMessageCarries) {
    const std::string data = "what do ya want for nothing?";
    const Secret key{'J', 'e', 'f', 'e'};
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> mac;
        ASSERT_TRUE(dezazura::Hmac(c.protocol, key, reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac));
        EXPECT_EQ(Hex(mac), c.jefeHmac);
        std::vector<uint8_t> cut;
        ASSERT_TRUE(dezazura::MessageMac(c.protocol, key, reinterpret_cast<const uint8_t*>(data.data()), data.size(), cut));
        EXPECT_EQ(cut.size(), c.macLength);
        EXPECT_EQ(Hex(cut), std::string(c.jefeHmac).substr(0, 2 * c.macLength));
        EXPECT_EQ(dezazura::SpecOf(c.protocol).macLength, c.macLength);
    }
}

TEST(UsmCrypto, SameMacComparesEveryByte) {
    const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t b[12];
    for (std::size_t i = 0; i < sizeof(a); ++i) {
        SCOPED_TRACE("byte " + std::to_string(i));
        std::copy(a, a + 12, b);
        EXPECT_TRUE(dezazura::SameMac(a, b, 12));
        b[i] ^= 0x80;
        EXPECT_FALSE(dezazura::SameMac(a, b, 12));
    }
}

TEST(UsmCrypto, AesCfb128GivesTheStandardsAnswersBothWays) {
    const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher =
        "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6";
    dezazura::AesCfb aes(key.data());
    ASSERT_TRUE(aes.ready());
    // Whole blocks, a cut last block, one byte, nothing: CFB-8 (what CNG's
    // own CFB gives under Wine) differs from the second byte on.
    for (std::size_t length : {std::size_t(64), std::size_t(37), std::size_t(16), std::size_t(1), std::size_t(0)}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        std::vector<uint8_t> out(length);
        ASSERT_TRUE(aes.Encrypt(iv.data(), plain.data(), length, out.data()));
        EXPECT_EQ(Hex(out), cipher.substr(0, 2 * length));
        std::vector<uint8_t> back = out;  // in place
        ASSERT_TRUE(aes.Decrypt(iv.data(), back.data(), length, back.data()));
        EXPECT_EQ(Hex(back), Hex(plain.data(), length));
    }
}

namespace {

// CFB-128 the plain way, one AES-ECB block at a time on a CNG key of its
// own: what AesCfb's runs of blocks must give, whatever their length.
std::vector<uint8_t> BlockByBlockCfb(const uint8_t key[16], const uint8_t iv[16], const std::vector<uint8_t>& in,
                                     bool encrypt) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE handle = nullptr;
    std::vector<uint8_t> out(in.size());
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) return {};
    ::BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                        sizeof(BCRYPT_CHAIN_MODE_ECB), 0);
    ::BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(key), 16, 0);
    uint8_t feedback[16];
    std::copy(iv, iv + 16, feedback);
    for (std::size_t at = 0; at < in.size(); at += 16) {
        uint8_t stream[16];
        ULONG written = 0;
        ::BCryptEncrypt(handle, feedback, 16, nullptr, nullptr, 0, stream, 16, &written, 0);
        for (std::size_t i = 0; i < 16 && at + i < in.size(); ++i) {
            out[at + i] = uint8_t(in[at + i] ^ stream[i]);
            feedback[i] = encrypt ? out[at + i] : in[at + i];
        }
    }
    ::BCryptDestroyKey(handle);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return out;
}

}  // namespace

// Encryption runs as CBC and decryption as ECB over runs of blocks, the
// chain carried from one run to the next: every length up to past three
// runs, in place and not, and the same IV twice in a row on one key (Wine's
// CNG then keeps a CBC key's chain from the call before).
TEST(UsmCrypto, AesCfbAgreesWithBlockByBlockCfbOnEveryLength) {
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    dezazura::AesCfb aes(key);
    ASSERT_TRUE(aes.ready());
    const std::size_t runBytes = dezazura::kAesRunBlocks * dezazura::kAesBlock;
    for (std::size_t length = 0; length <= 3 * runBytes + 17; ++length) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        std::vector<uint8_t> plain(length);
        for (std::size_t i = 0; i < length; ++i) plain[i] = uint8_t(i * 7 + length);
        uint8_t iv[16];
        for (int i = 0; i < 16; ++i) iv[i] = uint8_t(length / 3 + i);  // the same IV for neighbouring lengths
        const std::vector<uint8_t> cipher = BlockByBlockCfb(key, iv, plain, true);
        ASSERT_EQ(BlockByBlockCfb(key, iv, cipher, false), plain);
        std::vector<uint8_t> out(length);
        ASSERT_TRUE(aes.Encrypt(iv, plain.data(), length, out.data()));
        ASSERT_EQ(Hex(out), Hex(cipher));
        ASSERT_TRUE(aes.Decrypt(iv, cipher.data(), length, out.data()));
        ASSERT_EQ(Hex(out), Hex(plain));
        std::vector<uint8_t> inPlace = plain;
        ASSERT_TRUE(aes.Encrypt(iv, inPlace.data(), length, inPlace.data()));
        ASSERT_EQ(Hex(inPlace), Hex(cipher));
        ASSERT_TRUE(aes.Decrypt(iv, inPlace.data(), length, inPlace.data()));
        ASSERT_EQ(Hex(inPlace), Hex(plain));
    }
}

// A kept HMAC key gives, again and again, what a key made for one MAC
// gives; a message's MAC is taken with its own place read as zeros, the
// message left as it was.
TEST(UsmCrypto, AKeptHmacKeySignsAsAFreshOneAndReadsTheMacPlaceAsZeros) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        const Secret key(40, 0x5c);
        const dezazura::HmacKey kept(c.protocol, key.data(), key.size());
        ASSERT_TRUE(kept.ready());
        std::vector<uint8_t> message(300);
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i);
        const std::vector<uint8_t> original = message;
        for (std::size_t macAt : {std::size_t(0), std::size_t(57), message.size() - c.macLength}) {
            SCOPED_TRACE("MAC at " + std::to_string(macAt));
            std::vector<uint8_t> zeroed = message;
            std::fill(zeroed.begin() + std::ptrdiff_t(macAt), zeroed.begin() + std::ptrdiff_t(macAt + c.macLength), 0);
            std::vector<uint8_t> expected;
            ASSERT_TRUE(dezazura::MessageMac(c.protocol, key, zeroed.data(), zeroed.size(), expected));
            for (int round = 0; round < 3; ++round) {
                std::vector<uint8_t> mac(c.macLength);
                ASSERT_TRUE(kept.MessageMac(message.data(), message.size(), macAt, mac.data()));
                EXPECT_EQ(Hex(mac), Hex(expected));
            }
            EXPECT_EQ(message, original);
        }
        uint8_t unused[64] = {};
        EXPECT_FALSE(kept.MessageMac(message.data(), message.size(), message.size() - c.macLength + 1, unused))
            << "a MAC place past the message's end";
        std::vector<uint8_t> full;
        ASSERT_TRUE(dezazura::Hmac(c.protocol, key, message.data(), message.size(), full));
        uint8_t digest[64];
        ASSERT_TRUE(kept.Digest(message.data(), message.size(), digest, full.size()));
        EXPECT_EQ(Hex(digest, full.size()), Hex(full));
    }
}

TEST(UsmCrypto, SelfTestPassesOnThisPlatform) { EXPECT_TRUE(dezazura::CryptoSelfTest()); }

TEST(UsmCrypto, RandomBytesDiffer) {
    uint8_t a[16] = {};
    uint8_t b[16] = {};
    ASSERT_TRUE(dezazura::RandomBytes(a, sizeof(a)));
    ASSERT_TRUE(dezazura::RandomBytes(b, sizeof(b)));
    EXPECT_NE(Hex(a, 16), Hex(b, 16));
}
