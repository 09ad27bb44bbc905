/*
 * Contract of the SNMP client library DeZaZURA.dll, which XODVNT.dll loads
 * from its own folder once per client object. Entry points are undecorated
 * __stdcall exports. The library prints and logs nothing: community names
 * and values (which may be keys) stay in memory.
 *
 * Protocol. SNMPv2c over UDP by default; SNMPv1 for contexts made while the
 * environment variable DEZAZURA_SNMP_VERSION is "1" (read at Init only).
 * SNMPv3 (USM, always authPriv: HMAC-SHA-1 or SHA-2, AES-128-CFB) for the
 * devices the credentials file says, read at Init: the file named by
 * DEZAZURA_CREDENTIALS, else DeZaZURA.credentials.ini beside the library
 * (written by "xodvnt-host snmp-credentials"). Without a file, nothing
 * changes; with one, each device's entry (or [default]) gives its version
 * and community or v3 user, and a v3 device is never spoken to in v2c. A
 * file that cannot be used makes every Load give DZ_LOAD_CREDENTIALS.
 *
 * Contexts. Init fills an opaque, non-zero 32-bit context handle (0 means
 * none); it is never a pointer, and it stops working at Quit (the handle
 * counts the reuses of its place in the table in 16 bits, so a handle kept
 * after Quit could name a new context again once that place has been through
 * 65,535 more Init/Quit cycles). Contexts are independent of each other: two
 * threads may use two contexts at the same time; one context is used by one
 * thread at a time. A process holds at most 65,535 contexts at once. Each
 * context starts Windows Sockets for itself at Init and cleans it up at
 * Quit. It makes one UDP socket and one receive buffer at its first Load and
 * keeps them for every later request, whatever agent SetAddress names, until
 * Quit; a socket that fails is closed, and the next Load makes another.
 *
 * Init(community, mode, retries, timeoutMs, &context)
 *   mode 0 prepares get requests, mode 3 set requests. `retries` is the
 *   number of retries after the first attempt (0..10), `timeoutMs` the wait
 *   after the first attempt (1..60000; values outside are clamped); each
 *   later wait is twice the one before, at most 60000. XODVNT passes 2 and
 *   200: waits of 200, 400 and 800 ms, so a request to a silent agent ends
 *   after 1.4 s. Returns 1; or 0 for a null or over-long (more than 255
 *   characters) community, another mode, or a full table, leaving the handle
 *   as it was.
 * SetAddress(address, context)
 *   dotted IPv4 text with an optional ":port" (1..65535, 161 when absent).
 *   Returns 1; 0 for any other text, after which the context has no agent
 *   until the next good SetAddress.
 * SetOidMess(records, count, context)
 *   prepares one request of `count` records (1..32). Returns 0 (refused) for
 *   an OID text that is not NUL-terminated in its field or not a valid
 *   object identifier (dotted decimal, an optional leading '.', at least two
 *   arcs, the first 0..2), or a value that the request cannot carry: for a
 *   set, valueType 4 with valueLength 0..256, or valueType 2 with the
 *   integer in valueLength; for a get, valueType 2, 4 or 5 (nothing of the
 *   value is sent). The library keeps the address of the records, not a
 *   copy: the caller keeps them in place, unchanged, until OidMessClear.
 * Load(context)
 *   sends the prepared request (a new random request-id) and waits for its
 *   answer: a Response from the agent's address and port with the same
 *   version and request-id; any other datagram, a late answer to an earlier
 *   request included, is dropped and the wait goes on. After each wait
 *   without the answer the request is sent again, up to the retries, and
 *   the retries' answers count as the requests' meaning asks:
 *   - a set is sent again as it was, with the same request-id, and its
 *     first answer is the outcome (the device acted on the first set; a
 *     retry's answer, a refusal say, does not replace it);
 *   - a get is sent again with a request-id of its own each time, and only
 *     the answer to the latest attempt counts, since a read may change the
 *     device (a fresh challenge on every read): an answer to an earlier
 *     attempt is never taken, and without the latest's the Load gives
 *     DZ_LOAD_TIMEOUT. Once an earlier attempt's answer has come, no
 *     further attempt is sent; the waits run out for the latest's answer.
 *   A Load to a silent agent sends 1 + retries datagrams and ends after
 *   the sum of the waits (1.4 s for XODVNT's 2 and 200). A later Load,
 *   XODVNT's repetition of a failed one included, is a new request with a
 *   request-id of its own, and answers to the earlier Load are dropped.
 *   Result: the answer's error-status (0 done, 2 no such object, 17 not
 *   writable, ...), with the v2 exceptions noSuchObject, noSuchInstance and
 *   endOfMibView read as 2, or a negative local failure: DZ_LOAD_TIMEOUT,
 *   DZ_LOAD_SOCKET, DZ_LOAD_MALFORMED (only undecodable datagrams came from
 *   the agent, or the answer names other objects), DZ_LOAD_NOT_PREPARED (no
 *   records, no agent, or a bad context), DZ_LOAD_NO_MEMORY.
 * GetValueEx(index, record, context)
 *   writes value `index` (0 for the first) of the last answer into the
 *   record, after clearing its value: INTEGER, Counter32, Gauge32 and
 *   TimeTicks into valueLength (the unsigned ones as their 32-bit pattern);
 *   OCTET STRING, IpAddress, Opaque and other bytes into value with their
 *   count in valueLength; Counter64 as 8 bytes, most significant first; an
 *   OBJECT IDENTIFIER as dotted text; the tag into valueType (0x80..0x82 for
 *   the v2 exceptions, with valueLength 0). Returns 0; DZ_LOAD_MALFORMED
 *   when the value does not fit the record (the first 256 bytes are then
 *   written); DZ_LOAD_NOT_PREPARED without an answer, for an index past the
 *   values or a bad context; DZ_LOAD_NO_MEMORY.
 * OidMessClear(context): drops the prepared request and its answer.
 * Quit(context): ends the context. Returns 1, or 0 for a bad context.
 *
 * Failures. No exception leaves an entry point. A call that runs out of
 * memory fails as a refusal does (Init, SetAddress, SetOidMess,
 * OidMessClear and Quit give 0; Init leaves the handle as it was and
 * Windows Sockets as it found it) or with DZ_LOAD_NO_MEMORY (Load,
 * GetValueEx); the context stays usable, holding no half-made request.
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
#define DZ_LOAD_NO_MEMORY    (-5) /* the library ran out of memory */
/* SNMPv3 (a device whose credentials entry says version=3): */
#define DZ_LOAD_V3_UNKNOWN_USER      (-6)  /* the agent knows no such user (usmStatsUnknownUserNames) */
#define DZ_LOAD_V3_WRONG_DIGEST      (-7)  /* the agent found the MAC wrong: a wrong auth passphrase or
                                              protocol (usmStatsWrongDigests) */
#define DZ_LOAD_V3_UNSUPPORTED_LEVEL (-8)  /* the user is not set up for authPriv on the agent
                                              (usmStatsUnsupportedSecLevels) */
#define DZ_LOAD_V3_NOT_IN_TIME_WINDOW (-9) /* still outside the agent's time window after one
                                              resynchronisation (usmStatsNotInTimeWindows) */
#define DZ_LOAD_V3_DECRYPTION_ERROR  (-10) /* the agent could not decrypt the request, or its
                                              answer did not decrypt (usmStatsDecryptionErrors) */
#define DZ_LOAD_CREDENTIALS          (-11) /* the credentials file cannot be used (or a passphrase
                                              in it cannot be opened): nothing was sent */
#define DZ_LOAD_V3_SELF_TEST         (-12) /* the cryptography failed its known-answer self-test:
                                              nothing was sent */

/* The meaning of a negative Load result, as one line a host can show. Never
 * null; the text is static and names no secret. */
static inline const char* dezazura_load_result_text(int32_t result) {
    switch (result) {
        case DZ_LOAD_TIMEOUT: return "no answer from the device, or (SNMPv3) a wrong privacy passphrase";
        case DZ_LOAD_SOCKET: return "an SNMP socket could not be made or used";
        case DZ_LOAD_MALFORMED: return "the device's answer could not be decoded";
        case DZ_LOAD_NOT_PREPARED: return "no SNMP request could be prepared";
        case DZ_LOAD_NO_MEMORY: return "the SNMP library ran out of memory";
        case DZ_LOAD_V3_UNKNOWN_USER: return "the device knows no such SNMPv3 user";
        case DZ_LOAD_V3_WRONG_DIGEST:
            return "the device found the message's digest wrong: a wrong auth passphrase or protocol";
        case DZ_LOAD_V3_UNSUPPORTED_LEVEL: return "the SNMPv3 user is not set up for authPriv on the device";
        case DZ_LOAD_V3_NOT_IN_TIME_WINDOW:
            return "still outside the device's SNMPv3 time window after one resynchronisation";
        case DZ_LOAD_V3_DECRYPTION_ERROR: return "an SNMPv3 message could not be decrypted";
        case DZ_LOAD_CREDENTIALS:
            return "the SNMP credentials file cannot be used (xodvnt-host snmp-credentials check says why)";
        case DZ_LOAD_V3_SELF_TEST: return "the SNMPv3 cryptography failed its self-test";
        default: break;
    }
    return result < 0 ? "the SNMP exchange failed" : "the device's SNMP error-status";
}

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
