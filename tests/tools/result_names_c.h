/* What result_names_c.c, compiled as C, gives the C++ test. */
#ifndef RESULT_NAMES_C_H
#define RESULT_NAMES_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* xodvnt_verify_result_text as C compiled it. */
const char* VerifyResultTextFromC(int32_t result);
/* 1 for a named verification failure or a device status, else 0. */
int VerifyFailureKnownFromC(int32_t result);

#ifdef __cplusplus
}
#endif

#endif
