// Password verification costs: one response computation alone (RIRODEV.DLL
// loaded and freed, a CryptoAPI draw, three digests), and whole verifications
// through XODVNT.dll's export against the simulator under each scheme.
//   password_bench [rounds]   (default 200)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_library.h"
#include "simulator_process.h"
#include "snmp/crypto_binding.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    const uint8_t challenge[20] = {1, 2, 3};
    uint8_t response[60];
    const Summary make = Time(rounds, [&] {
        xodvnt::CryptoBinding crypto;
        return crypto.MakeChallengeResponse("bench-password", challenge, response) == 1;
    });
    std::printf("MakeChallengeResponse        median %8.1f us  p95 %8.1f us\n", make.median, make.p95);
    // Its parts: binding the library (load, resolve, free), and one digest
    // while it stays bound.
    const Summary bind = Time(rounds, [] {
        xodvnt::CryptoBinding crypto;
        const bool bound = crypto.LoadCryptoLibrary() == 1;
        crypto.UnloadCryptoLibrary();
        return bound;
    });
    std::printf("  RIRODEV.DLL load and free  median %8.1f us  p95 %8.1f us\n", bind.median, bind.p95);
    {
        xodvnt::CryptoBinding crypto;
        uint8_t digest[20];
        const Summary digestTime = Time(rounds, [&] { return crypto.Sha1Digest(response, 60, digest) == 0; });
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
