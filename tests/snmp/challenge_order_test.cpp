// The order of one response computation, seen through the recording crypto
// double beside this program (its SHA1 logs each call's length) and the
// CryptoAPI seam logging to the same record: the library bound, the
// password's digest, then the random draw in its own context, then the
// random digest and the proof, and the library freed at the end.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "../doubles/recorder_client.h"
#include "recorder.h"
#include "snmp/crypto_binding.h"
#include "snmp/crypto_seams.h"

namespace {

BOOL WINAPI LoggedAcquire(HCRYPTPROV* provider, LPCSTR, LPCSTR, DWORD, DWORD) {
    xorec::NewCall("crypto", "CryptAcquireContextA");
    *provider = 0x5EED;
    return TRUE;
}
BOOL WINAPI LoggedGenerate(HCRYPTPROV, DWORD length, BYTE* buffer) {
    xorec::NewCall("crypto", "CryptGenRandom");
    for (DWORD i = 0; i < length; ++i) buffer[i] = BYTE(i);
    return TRUE;
}
BOOL WINAPI LoggedRelease(HCRYPTPROV, DWORD) {
    xorec::NewCall("crypto", "CryptReleaseContext");
    return TRUE;
}

TEST(ChallengeResponseOrder, PasswordDigestFirstThenTheDrawThenTheRest) {
    xotest::Recorder recorder;
    const xodvnt::CryptoApiCalls old = xodvnt::SetCryptoApiForTesting({LoggedAcquire, LoggedGenerate, LoggedRelease});
    const std::vector<uint8_t> challenge(20, 0x41);
    std::vector<uint8_t> response(60, 0xCC);
    xodvnt::CryptoBinding crypto;
    EXPECT_EQ(crypto.MakeChallengeResponse("Tr0ub4dor&3x", challenge.data(), response.data()), 1);
    xodvnt::SetCryptoApiForTesting(old);

    std::vector<std::string> calls;
    for (const xorec::Call& call : recorder.Calls("crypto")) {
        std::string entry = call.entry;
        if (entry == "SHA1") entry += "(" + std::to_string(call.args[0]) + ")";
        if (entry == "DllMain") entry += call.args[0] == DLL_PROCESS_ATTACH ? "(attach)" : "(detach)";
        calls.push_back(entry);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"DllMain(attach)", "SHA1(12)", "CryptAcquireContextA",
                                               "CryptGenRandom", "CryptReleaseContext", "SHA1(20)", "SHA1(60)",
                                               "DllMain(detach)"}));
    // The double's digest is 0x5A throughout: random digest and proof are its.
    std::vector<uint8_t> expected(challenge);
    expected.insert(expected.end(), 40, 0x5A);
    EXPECT_EQ(response, expected);
    EXPECT_EQ(::GetModuleHandleA("RIRODEV.DLL"), nullptr);
}

}  // namespace
