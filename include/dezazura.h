/*
 * Contract of the SNMP client library DeZaZURA.dll, which XODVNT.dll loads
 * from its own folder once per client object. Entry points are undecorated
 * __stdcall exports.
 *
 * Contexts. Init fills an opaque, non-zero 32-bit context handle (0 means
 * none). Contexts are independent of each other; one context is used by one
 * thread at a time.
 *
 * Init(community, mode, retries, timeoutMs, &context)
 *   mode 0 prepares get requests, mode 3 set requests. `retries` is the
 *   number of retries after the first attempt, `timeoutMs` the time to wait
 *   for each answer. XODVNT passes 2 and 200.
 * SetAddress(address, context)
 *   dotted IPv4 text with an optional ":port" (161 when absent).
 * SetOidMess(records, count, context)
 *   prepares one request. Returns 0 (refused) for an OID text that is not a
 *   valid object identifier, or a value that the request cannot carry. The
 *   caller keeps the records in place, unchanged, until OidMessClear.
 * Load(context)
 *   sends the prepared request and waits for its answer. Result: the answer's
 *   error-status (0 done, 2 no such object, ...), with the v2 exceptions
 *   noSuchObject/noSuchInstance read as 2, or a negative local failure:
 *   DZ_LOAD_TIMEOUT, DZ_LOAD_SOCKET, DZ_LOAD_MALFORMED, DZ_LOAD_NOT_PREPARED.
 * GetValueEx(0, record, context)
 *   writes the first value of the last answer into the record: an integer
 *   into valueLength; bytes into value with their count in valueLength;
 *   the tag into valueType. 0 on success.
 * OidMessClear(context): drops the prepared request and its answer.
 * Quit(context): ends the context.
 */
#ifndef DEZAZURA_H
#define DEZAZURA_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define DEZAZURA_API __stdcall
#else
#define DEZAZURA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t SnmpContext;

#define DZ_MODE_GET 0
#define DZ_MODE_SET 3

#define DZ_LOAD_TIMEOUT      (-1) /* no answer after the retries */
#define DZ_LOAD_SOCKET       (-2) /* a socket could not be made or used */
#define DZ_LOAD_MALFORMED    (-3) /* the answer could not be decoded */
#define DZ_LOAD_NOT_PREPARED (-4) /* no request prepared, or a bad context */

/* ASN.1 universal tags used in OidMess.valueType. */
#define DZ_TYPE_INTEGER      2
#define DZ_TYPE_OCTET_STRING 4
#define DZ_TYPE_NULL         5

#pragma pack(push, 4)
typedef struct OidMess {
    char oid[512];        /* dotted-decimal OID text, NUL-terminated */
    uint8_t value[256];   /* set: bytes to write; get: value read */
    int32_t valueLength;  /* set: value byte count; get: 0, then the integer or byte count */
    int32_t valueType;    /* ASN.1 universal tag: 4 for a set, 5 for a get */
} OidMess;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(OidMess) == 776, "OidMess is 776 bytes");
static_assert(offsetof(OidMess, value) == 512, "OidMess.value at 512");
static_assert(offsetof(OidMess, valueLength) == 768, "OidMess.valueLength at 768");
static_assert(offsetof(OidMess, valueType) == 772, "OidMess.valueType at 772");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(OidMess) == 776, "OidMess is 776 bytes");
_Static_assert(offsetof(OidMess, valueLength) == 768, "OidMess.valueLength at 768");
#endif

typedef int32_t (DEZAZURA_API *SnmpInitFn)(const char* community, int32_t mode, int32_t retries,
                                           int32_t timeoutMs, SnmpContext* context);
typedef int32_t (DEZAZURA_API *SnmpSetAddressFn)(const char* address, SnmpContext context);
typedef int32_t (DEZAZURA_API *SnmpSetOidMessFn)(OidMess* records, int32_t count,
                                                 SnmpContext context);
typedef int32_t (DEZAZURA_API *SnmpOidMessClearFn)(SnmpContext context);
typedef int32_t (DEZAZURA_API *SnmpLoadFn)(SnmpContext context);
typedef int32_t (DEZAZURA_API *SnmpGetValueExFn)(int32_t index, OidMess* record,
                                                 SnmpContext context);
typedef int32_t (DEZAZURA_API *SnmpQuitFn)(SnmpContext context);

int32_t DEZAZURA_API Init(const char* community, int32_t mode, int32_t retries,
                          int32_t timeoutMs, SnmpContext* context);
int32_t DEZAZURA_API SetAddress(const char* address, SnmpContext context);
int32_t DEZAZURA_API SetOidMess(OidMess* records, int32_t count, SnmpContext context);
int32_t DEZAZURA_API OidMessClear(SnmpContext context);
int32_t DEZAZURA_API Load(SnmpContext context);
int32_t DEZAZURA_API GetValueEx(int32_t index, OidMess* record, SnmpContext context);
int32_t DEZAZURA_API Quit(SnmpContext context);

#ifdef __cplusplus
}
#endif

#endif /* DEZAZURA_H */
