// The results block of xodvnt.h: each name has the value the library
// returns for it, every documented result has a meaning of its own, and C
// and C++ hosts read the same text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dezazura.h"
#include "result_names_c.h"
#include "snmp/password_schemes.h"
#include "xodvnt.h"

namespace {

// The SNMP library's exchange failures are passed on unchanged.
static_assert(XODVNT_VERIFY_UNAVAILABLE == DZ_LOAD_TIMEOUT, "a timeout is -1");
static_assert(XODVNT_VERIFY_SOCKET_FAILED == DZ_LOAD_SOCKET, "socket failure");
static_assert(XODVNT_VERIFY_BAD_ANSWER == DZ_LOAD_MALFORMED, "undecodable answer");
static_assert(XODVNT_VERIFY_NOT_PREPARED == DZ_LOAD_NOT_PREPARED, "no request prepared");
// The codes the verification itself makes.
static_assert(XODVNT_VERIFY_UNAVAILABLE == xodvnt::kVerifyNotReady, "not ready");
static_assert(XODVNT_VERIFY_TOO_LONG == xodvnt::kVerifyTooLong, "too long");
static_assert(XODVNT_VERIFY_NO_RESPONSE == xodvnt::kVerifyResponseFailed, "no response");
static_assert(XODVNT_VERIFY_NO_CRYPTO == xodvnt::kVerifyCryptoMissing, "no crypto");
static_assert(XODVNT_VERIFY_UNKNOWN_VERSION == xodvnt::kVerifyUnknownVersion, "unknown version");

TEST(ResultNames, HaveTheDocumentedValues) {
    struct Case {
        const char* name;
        int32_t value;
        int32_t documented;
    };
    const Case cases[] = {
        {"XODVNT_OK", XODVNT_OK, 1},
        {"XODVNT_FAILED", XODVNT_FAILED, 0},
        {"XODVNT_NOTHING", XODVNT_NOTHING, 0},
        {"XODVNT_ERROR", XODVNT_ERROR, -1},
        {"XODVNT_VERIFIED", XODVNT_VERIFIED, 0},
        {"XODVNT_VERIFY_UNAVAILABLE", XODVNT_VERIFY_UNAVAILABLE, -1},
        {"XODVNT_VERIFY_SOCKET_FAILED", XODVNT_VERIFY_SOCKET_FAILED, -2},
        {"XODVNT_VERIFY_BAD_ANSWER", XODVNT_VERIFY_BAD_ANSWER, -3},
        {"XODVNT_VERIFY_NOT_PREPARED", XODVNT_VERIFY_NOT_PREPARED, -4},
        {"XODVNT_VERIFY_TOO_LONG", XODVNT_VERIFY_TOO_LONG, 100},
        {"XODVNT_VERIFY_NO_RESPONSE", XODVNT_VERIFY_NO_RESPONSE, 101},
        {"XODVNT_VERIFY_NO_CRYPTO", XODVNT_VERIFY_NO_CRYPTO, 102},
        {"XODVNT_VERIFY_UNKNOWN_VERSION", XODVNT_VERIFY_UNKNOWN_VERSION, 108},
        {"XODVNT_DEVICE_STATUS_MIN", XODVNT_DEVICE_STATUS_MIN, 1},
        {"XODVNT_DEVICE_STATUS_NO_SUCH_NAME", XODVNT_DEVICE_STATUS_NO_SUCH_NAME, 2},
        {"XODVNT_DEVICE_STATUS_WRONG_VALUE", XODVNT_DEVICE_STATUS_WRONG_VALUE, 10},
        {"XODVNT_DEVICE_STATUS_MAX", XODVNT_DEVICE_STATUS_MAX, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.documented);
    }
}

TEST(ResultNames, EveryVerificationResultHasAMeaningInCAndCpp) {
    const std::string unknown = "unknown result";
    std::set<std::string> named;
    const int32_t namedResults[] = {XODVNT_VERIFIED,
                                    XODVNT_VERIFY_UNAVAILABLE,
                                    XODVNT_VERIFY_SOCKET_FAILED,
                                    XODVNT_VERIFY_BAD_ANSWER,
                                    XODVNT_VERIFY_NOT_PREPARED,
                                    XODVNT_VERIFY_TOO_LONG,
                                    XODVNT_VERIFY_NO_RESPONSE,
                                    XODVNT_VERIFY_NO_CRYPTO,
                                    XODVNT_VERIFY_UNKNOWN_VERSION,
                                    XODVNT_DEVICE_STATUS_NO_SUCH_NAME,
                                    XODVNT_DEVICE_STATUS_WRONG_VALUE};
    for (const int32_t result : namedResults) {
        SCOPED_TRACE(result);
        const std::string text = xodvnt_verify_result_text(result);
        EXPECT_NE(text, "");
        EXPECT_NE(text, unknown);
        EXPECT_TRUE(named.insert(text).second) << "shared with another name: " << text;
        EXPECT_EQ(text, VerifyResultTextFromC(result));
        EXPECT_EQ(VerifyFailureKnownFromC(result), result != XODVNT_VERIFIED);
    }
    // The whole device-status range is a refusal (or a missing object).
    for (int32_t status = XODVNT_DEVICE_STATUS_MIN; status <= XODVNT_DEVICE_STATUS_MAX; ++status) {
        SCOPED_TRACE(status);
        const std::string text = xodvnt_verify_result_text(status);
        EXPECT_TRUE(text.find("refused") != std::string::npos ||
                    text.find("no password object") != std::string::npos)
            << text;
        EXPECT_EQ(text, VerifyResultTextFromC(status));
        EXPECT_EQ(VerifyFailureKnownFromC(status), 1);
    }
    // Past the documented results: a failed exchange below, unknown above.
    struct Beyond {
        int32_t result;
        const char* text;
    };
    const Beyond beyond[] = {{-5, "the exchange with the device failed"},
                             {-100, "the exchange with the device failed"},
                             {19, "unknown result"},
                             {99, "unknown result"},
                             {103, "unknown result"},
                             {109, "unknown result"}};
    for (const Beyond& b : beyond) {
        SCOPED_TRACE(b.result);
        EXPECT_STREQ(xodvnt_verify_result_text(b.result), b.text);
        EXPECT_STREQ(VerifyResultTextFromC(b.result), b.text);
        EXPECT_EQ(VerifyFailureKnownFromC(b.result), 0);
    }
}

}  // namespace
