/* The results block of xodvnt.h as a C host compiles it: the names are
 * constant expressions, and the text function is usable from C. */
#include "result_names_c.h"

#include "xodvnt.h"

/* Constant expressions, as a C host's switch on a result needs them. */
static int IsVerifyFailureKnown(int32_t result) {
    switch (result) {
        case XODVNT_VERIFY_UNAVAILABLE:
        case XODVNT_VERIFY_SOCKET_FAILED:
        case XODVNT_VERIFY_BAD_ANSWER:
        case XODVNT_VERIFY_NOT_PREPARED:
        case XODVNT_VERIFY_TOO_LONG:
        case XODVNT_VERIFY_NO_RESPONSE:
        case XODVNT_VERIFY_NO_CRYPTO:
        case XODVNT_VERIFY_UNKNOWN_VERSION:
            return 1;
        default:
            return result >= XODVNT_DEVICE_STATUS_MIN && result <= XODVNT_DEVICE_STATUS_MAX;
    }
}

const char* VerifyResultTextFromC(int32_t result) { return xodvnt_verify_result_text(result); }

int VerifyFailureKnownFromC(int32_t result) { return IsVerifyFailureKnown(result); }
