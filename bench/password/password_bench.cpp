// Password verification costs: the steps of one response computation alone
// (RIRODEV.DLL loaded and freed, a CryptoAPI draw, three digests), and whole
// verifications through XODVNT.dll's export against the simulator under each
// scheme.
//   password_bench [rounds]   (default 200)
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto_entry_points.h"
#include "host_library.h"
#include "simulator_process.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

// RIRODEV.DLL bound as the library binds it for one computation: by full
// path beside the program, both entry points resolved through the kit's
// table, freed when the binding goes.
struct CryptoLibrary {
    xodvnt::UniqueModule module;
    xodvnt::CryptoEntryPoints entries;

    bool Bind() {
        module.reset(::LoadLibraryA((xotest::ProgramFolder() + "RIRODEV.DLL").c_str()));
        return module && xodvnt::ResolveCryptoEntryPoints(module.get(), entries) == nullptr;
    }
};

// The 20 random bytes of a response, from the default PROV_RSA_FULL provider
// (made on a fresh profile that has no key set yet).
bool DrawRandom(uint8_t (&random)[20]) {
    HCRYPTPROV provider = 0;
    if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0) &&
        !::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
        return false;
    }
    const bool drawn = ::CryptGenRandom(provider, sizeof(random), random) != FALSE;
    ::CryptReleaseContext(provider, 0);
    return drawn;
}

// One response computation's calls, as the library makes them: bind, the
// password's digest, a draw and its digest, the digest of a 60-byte block,
// free. (Laying the bytes out costs nothing beside them.)
bool ComputeResponse(const char* password, uint8_t (&block)[60]) {
    CryptoLibrary crypto;
    if (!crypto.Bind()) return false;
    uint8_t random[20];
    crypto.entries.SHA1(password, static_cast<int32_t>(std::strlen(password)), block + 40);
    if (!DrawRandom(random)) return false;
    crypto.entries.SHA1(random, sizeof(random), block);
    uint8_t proof[20];
    crypto.entries.SHA1(block, sizeof(block), proof);
    return true;
}

struct Summary {
    double median;
    double p95;
};

Summary Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 95 / 100]};
}

template <typename Fn>
Summary Time(int rounds, Fn fn) {
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!fn()) {
            std::fprintf(stderr, "a round failed\n");
            std::exit(1);
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return Summarise(micros);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    uint8_t response[60] = {1, 2, 3};
    const Summary make = Time(rounds, [&] { return ComputeResponse("bench-password", response); });
    std::printf("MakeChallengeResponse        median %8.1f us  p95 %8.1f us\n", make.median, make.p95);
    // Its parts: binding the library (load, resolve, free), and one digest
    // while it stays bound.
    const Summary bind = Time(rounds, [] {
        CryptoLibrary crypto;
        return crypto.Bind();
    });
    std::printf("  RIRODEV.DLL load and free  median %8.1f us  p95 %8.1f us\n", bind.median, bind.p95);
    {
        CryptoLibrary crypto;
        if (!crypto.Bind()) {
            std::fprintf(stderr, "RIRODEV.DLL cannot be bound\n");
            return 1;
        }
        uint8_t digest[20];
        const Summary digestTime = Time(rounds, [&] {
            crypto.entries.SHA1(response, 60, digest);
            return true;
        });
        std::printf("  Sha1Digest of 60 bytes     median %8.1f us  p95 %8.1f us\n", digestTime.median,
                    digestTime.p95);
    }

    const char* const schemes[] = {"0", "1"};
    for (int i = 0; i < 2; ++i) {
        const std::string agent = "127.0.0.1:" + std::to_string(16290 + i);
        xotest::SimulatorProcess sim("--snmp " + agent + " community=" XO_SNMP_COMMUNITY
                                     " password=bench-password scheme=" + schemes[i]);
        xotest::HostLibrary library("password-bench");
        xotest::Client client(library);
        const Summary verify = Time(rounds, [&] {
            return library->SnmpVerifyPassword(client, agent.c_str(), "bench-password") == 0;
        });
        std::printf("VerifySnmpPassword scheme %s   median %8.1f us  p95 %8.1f us\n", schemes[i], verify.median,
                    verify.p95);
    }
    return 0;
}
