// RIRODEV.DLL from bin\ (as deployed beside XODVNT.dll): SHA-1 against the
// FIPS 180-4 examples, AES-128-ECB against FIPS-197 and SP 800-38A, bad
// arguments refused with nothing written, and load/free cycles that cost the
// process nothing (XODVNT loads it for every response).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_library.h"
#include "rirodev.h"
#include "unique_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string LibraryPath() { return xotest::ProgramFolder() + "..\\bin\\RIRODEV.DLL"; }

class Rirodev : public ::testing::Test {
protected:
    Rirodev() {
        module_.reset(
            ::LoadLibraryExA(LibraryPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!module_) throw std::runtime_error("cannot load " + LibraryPath());
        sha1_ = reinterpret_cast<Sha1Fn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module_.get(), "SHA1")));
        aes_ = reinterpret_cast<EncryptAesEcbFn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module_.get(), "EncryptAES_ECB")));
        if (sha1_ == nullptr || aes_ == nullptr) throw std::runtime_error("RIRODEV.DLL lacks an entry point");
    }
    xodvnt::UniqueModule module_;
    Sha1Fn sha1_ = nullptr;
    EncryptAesEcbFn aes_ = nullptr;
};

TEST_F(Rirodev, Sha1GivesTheFipsExampleDigests) {
    struct Case {
        const char* name;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t digest[RIRODEV_SHA1_SIZE];
        std::memset(digest, 0xCC, sizeof(digest));
        EXPECT_EQ(sha1_(c.message.data(), int32_t(c.message.size()), digest), 0);
        EXPECT_EQ(ToHex(digest, sizeof(digest)), c.digest);
    }
}

TEST_F(Rirodev, AesEcbGivesTheStandardCipherTexts) {
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        // SP 800-38A F.1.1, all four blocks in one call: each block alone.
        {"SP 800-38A F.1.1", "2b7e151628aed2a6abf7158809cf4f3c",
         "6bc1bee22e409f96e93d7e117393172a"
         "ae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52ef"
         "f69f2445df4f9b17ad2b417be66c3710",
         "3ad77bb40d7a3660a89ecaf32466ef97"
         "f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed030688"
         "7b0c785e27e8ad3f8223207104725dd4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes key = FromHex(c.key);
        const Bytes plain = FromHex(c.plain);
        Bytes out(plain.size(), 0xCC);
        EXPECT_EQ(aes_(key.data(), plain.data(), out.data(), int32_t(plain.size())), 0);
        EXPECT_EQ(ToHex(out.data(), out.size()), c.cipher);
        // In place, the same result.
        Bytes inPlace = plain;
        EXPECT_EQ(aes_(key.data(), inPlace.data(), inPlace.data(), int32_t(inPlace.size())), 0);
        EXPECT_EQ(ToHex(inPlace.data(), inPlace.size()), c.cipher);
    }
}

TEST_F(Rirodev, Sha1RefusesBadArgumentsAndWritesNothing) {
    const char data[] = "abc";
    struct Case {
        const char* name;
        const void* data;
        int32_t length;
        bool output;
    };
    const Case cases[] = {
        {"null data", nullptr, 0, true},
        {"null data with a length", nullptr, 3, true},
        {"negative length", data, -1, true},
        {"most negative length", data, INT32_MIN, true},
        {"null digest", data, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t digest[RIRODEV_SHA1_SIZE + 4];
        std::memset(digest, 0xCC, sizeof(digest));
        EXPECT_NE(sha1_(c.data, c.length, c.output ? digest : nullptr), 0);
        EXPECT_EQ(ToHex(digest, sizeof(digest)), std::string(2 * sizeof(digest), 'c'));
    }
}

TEST_F(Rirodev, AesRefusesBadArgumentsAndWritesNothing) {
    const Bytes key(16, 0x2b);
    const Bytes plain(48, 0x11);
    struct Case {
        const char* name;
        bool key;
        bool input;
        bool output;
        int32_t length;
    };
    const Case cases[] = {
        {"null key", false, true, true, 16},
        {"null input", true, false, true, 16},
        {"null output", true, true, false, 16},
        {"negative length", true, true, true, -16},
        {"part of a block", true, true, true, 15},
        {"a block and a byte", true, true, true, 17},
        {"two blocks less one byte", true, true, true, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(48, 0xCC);
        EXPECT_NE(aes_(c.key ? key.data() : nullptr, c.input ? plain.data() : nullptr,
                       c.output ? out.data() : nullptr, c.length),
                  0);
        EXPECT_EQ(out, Bytes(48, 0xCC));
    }
    Bytes out(16, 0xCC);
    EXPECT_EQ(aes_(key.data(), plain.data(), out.data(), 0), 0);  // no blocks: nothing to write
    EXPECT_EQ(out, Bytes(16, 0xCC));
}

int FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot = ::TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = ::TlsAlloc()) taken.push_back(slot);
    for (DWORD slot : taken) ::TlsFree(slot);
    return int(taken.size());
}

// XODVNT loads and frees the library for each response: a cycle that kept a
// thread-local slot would end the host after about a thousand verifications.
TEST(RirodevLoading, LoadAndFreeCyclesKeepEveryThreadLocalSlot) {
    const std::string path = LibraryPath();
    xodvnt::UniqueModule warm(
        ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    ASSERT_NE(warm.get(), nullptr);
    warm.reset();  // the first load may pull in bcrypt for good
    const int before = FreeTlsSlots();
    for (int i = 0; i < 20; ++i) {
        xodvnt::UniqueModule module(
            ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_NE(module.get(), nullptr);
        auto sha1 = reinterpret_cast<Sha1Fn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module.get(), "SHA1")));
        uint8_t digest[RIRODEV_SHA1_SIZE];
        ASSERT_EQ(sha1("abc", 3, digest), 0);
        ASSERT_TRUE(::FreeLibrary(module.release()));  // the free itself is under test
        ASSERT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
    }
    EXPECT_EQ(FreeTlsSlots(), before);
}

}  // namespace
