/*
 * XODVNT: network transport to devices (TCP stream channel, UDP notification
 * server, address services, SNMP string sets and password verification).
 *
 * This is the only header a host needs. Every function uses the WINAPI
 * (__stdcall) convention and is exported by name from XODVNT.dll.
 */
#ifndef XODVNT_H
#define XODVNT_H

#include <stddef.h>
#include <stdint.h>

#include "xodvnt_version.h" /* XODVNT_VERSION_MAJOR/MINOR/PATCH, XODVNT_VERSION_STRING */

#ifdef _WIN32
#define XODVNT_API __stdcall
#else
#define XODVNT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle to one client object, from XoDvNet_New to XoDvNet_Delete. */
typedef struct XoDvNetClient* ClientHandle;

/* UdpPeer.type values. */
#define XODVNT_PEER_BY_ADDRESS 1
#define XODVNT_PEER_BY_NODE    2

/* Default port of the UDP notification server. */
#define XODVNT_DEFAULT_UDP_PORT 54926

/* A peer of the UDP notification server: 56 bytes, no padding. */
#pragma pack(push, 1)
typedef struct UdpPeer {
    int32_t type;   /* 1: named by ip; 2: named by node */
    char ip[17];    /* dotted IPv4 text, NUL-terminated within the field */
    char node[35];  /* node name as the device reports it, NUL-terminated */
} UdpPeer;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(UdpPeer) == 56, "UdpPeer is 56 bytes");
static_assert(offsetof(UdpPeer, type) == 0, "UdpPeer.type at 0");
static_assert(offsetof(UdpPeer, ip) == 4, "UdpPeer.ip at 4");
static_assert(offsetof(UdpPeer, node) == 21, "UdpPeer.node at 21");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(UdpPeer) == 56, "UdpPeer is 56 bytes");
_Static_assert(offsetof(UdpPeer, ip) == 4, "UdpPeer.ip at 4");
_Static_assert(offsetof(UdpPeer, node) == 21, "UdpPeer.node at 21");
#endif

/*
 * Results. Every export that returns a value returns one of these, as the
 * comment above each function says. Where a call fails, the trace says why.
 * CloseDevice, CloseUdpServer, AddIpAddressUdpServer and
 * DeleteIpAddressUdpServer return nothing: only the trace shows their outcome.
 */
/* The calls that succeed or fail: New, Delete (always XODVNT_OK),
 * OpenDevice, OpenUdpServer, the address services and SnmpStringSend. */
#define XODVNT_OK     1   /* done */
#define XODVNT_FAILED 0   /* not done */
/* Byte counts of ReadDevice, WriteDevice, ReadUdpServer, WriteUdpServer:
 * above 0 the bytes moved (a write may be short). */
#define XODVNT_NOTHING 0  /* nothing arrived (or could be sent) within the wait;
                             for the UDP read and write also: the UDP server
                             lock was not obtained within 60 s */
#define XODVNT_ERROR (-1) /* an error, the device closed the connection, or the
                             channel or server is not open */
/* SnmpVerifyPassword: 0 means verified, unlike the calls above. */
#define XODVNT_VERIFIED               0   /* the device accepted the password */
#define XODVNT_VERIFY_UNAVAILABLE   (-1)  /* SNMP is not available (DeZaZURA.dll
                                             missing or incomplete), the address is
                                             null, the SNMP library refused a
                                             request, or no answer came from the
                                             device (DZ_LOAD_TIMEOUT) */
#define XODVNT_VERIFY_SOCKET_FAILED (-2)  /* an SNMP socket could not be made or
                                             used (DZ_LOAD_SOCKET) */
#define XODVNT_VERIFY_BAD_ANSWER    (-3)  /* the device's answer could not be
                                             decoded (DZ_LOAD_MALFORMED) */
#define XODVNT_VERIFY_NOT_PREPARED  (-4)  /* no request could be prepared, such as
                                             for an address that is not dotted IPv4
                                             text (DZ_LOAD_NOT_PREPARED) */
#define XODVNT_VERIFY_TOO_LONG        100 /* the password is longer than 255
                                             characters; nothing was sent */
#define XODVNT_VERIFY_NO_RESPONSE     101 /* the challenge response could not be
                                             computed; nothing was sent */
#define XODVNT_VERIFY_NO_CRYPTO       102 /* RIRODEV.DLL could not be bound;
                                             nothing was sent */
#define XODVNT_VERIFY_UNKNOWN_VERSION 108 /* the device reports a password
                                             version other than 0 and 1 */
/* Other verification results from 1 to 18 are the device's SNMP
 * error-status, passed on: 2 (noSuchName) when it lacks a password object,
 * otherwise its refusal of the password or the response (10, wrongValue,
 * for a wrong password on most devices; 3, badValue, from an SNMPv1 agent).
 * Results below -4 are failures of the SNMP library's exchange. */
#define XODVNT_DEVICE_STATUS_MIN        1
#define XODVNT_DEVICE_STATUS_NO_SUCH_NAME 2
#define XODVNT_DEVICE_STATUS_WRONG_VALUE 10
#define XODVNT_DEVICE_STATUS_MAX        18

/* The meaning of a SnmpVerifyPassword result, as one line of text that a
 * host can show. Never null; the text is static. */
static inline const char* xodvnt_verify_result_text(int32_t result) {
    switch (result) {
        case XODVNT_VERIFIED: return "the device accepted the password";
        case XODVNT_VERIFY_UNAVAILABLE:
            return "SNMP is not available, or the device did not answer in time";
        case XODVNT_VERIFY_SOCKET_FAILED: return "an SNMP socket could not be made or used";
        case XODVNT_VERIFY_BAD_ANSWER: return "the device's answer could not be decoded";
        case XODVNT_VERIFY_NOT_PREPARED:
            return "no SNMP request could be prepared (is the address dotted IPv4 text?)";
        case XODVNT_VERIFY_TOO_LONG: return "the password is longer than 255 characters";
        case XODVNT_VERIFY_NO_RESPONSE: return "the challenge response could not be computed";
        case XODVNT_VERIFY_NO_CRYPTO: return "the crypto library RIRODEV.DLL could not be bound";
        case XODVNT_VERIFY_UNKNOWN_VERSION:
            return "the device reports a password version this library does not know";
        case XODVNT_DEVICE_STATUS_NO_SUCH_NAME: return "the device has no password object";
        case XODVNT_DEVICE_STATUS_WRONG_VALUE: return "the device refused the password";
        default: break;
    }
    if (result >= XODVNT_DEVICE_STATUS_MIN && result <= XODVNT_DEVICE_STATUS_MAX) {
        return "the device refused the password or the response";
    }
    return result < 0 ? "the exchange with the device failed" : "unknown result";
}

/*
 * The exports: each line X(ordinal, result, name, (parameters)) of the list
 * below declares   result XODVNT_API XoDvNet_<name>(parameters);
 * which XODVNT.dll exports under that name with that ordinal. The first line,
 *     X(10, int32_t, New, (ClientHandle* handle))
 * declares   int32_t XODVNT_API XoDvNet_New(ClientHandle* handle);
 * This list is the only one: the declarations after it, the table of
 * xodvnt_dynamic.h and the DLL's module-definition file are made from it.
 */
#define XODVNT_EXPORT_LIST(X)                                                                     \
    /* Client lifecycle. New writes the handle and returns 1, or returns 0 with */                \
    /* nothing written when no memory could be had. Delete accepts null and */                    \
    /* always returns 1. */                                                                       \
    X(10, int32_t, New, (ClientHandle* handle))                                                   \
    X(4, int32_t, Delete, (ClientHandle handle))                                                  \
                                                                                                  \
    /* Device stream channel (buffered TCP). */                                                   \
    X(11, int32_t, OpenDevice, (ClientHandle handle, int32_t port, const char* address,           \
                                int32_t readSize))                                                \
    X(13, int32_t, ReadDevice, (ClientHandle handle, void* buffer, int32_t wanted))               \
    X(17, int32_t, WriteDevice, (ClientHandle handle, const void* data, int32_t length))          \
    X(2, void, CloseDevice, (ClientHandle handle))                                                \
                                                                                                  \
    /* UDP notification server (one per process). */                                              \
    X(12, int32_t, OpenUdpServer, (ClientHandle handle, uint16_t* port))                          \
    X(3, void, CloseUdpServer, (ClientHandle handle))                                             \
    X(1, void, AddIpAddressUdpServer, (ClientHandle handle, const UdpPeer* peer))                 \
    X(5, void, DeleteIpAddressUdpServer, (ClientHandle handle, const UdpPeer* peer))              \
    X(14, int32_t, ReadUdpServer, (ClientHandle handle, void* buffer, int32_t size,               \
                                   UdpPeer* peer, uint16_t* senderPort))                          \
    X(18, int32_t, WriteUdpServer, (ClientHandle handle, const void* data, int32_t length,        \
                                    const char* address, uint16_t port))                          \
                                                                                                  \
    /* Address services. */                                                                       \
    X(9, int32_t, GetLocalHost, (ClientHandle handle, char* buffer, int32_t size))                \
    X(7, int32_t, GetLocalAddress, (ClientHandle handle, char* buffer, int32_t size))             \
    X(6, int32_t, GetAddressByName, (ClientHandle handle, const char* name, char* buffer,         \
                                     int32_t size))                                               \
    X(8, int32_t, GetLocalAddressEx, (ClientHandle handle, const char* deviceAddress,             \
                                      char* buffer, int32_t size))                                \
                                                                                                  \
    /* SNMP services. SnmpStringSend returns XODVNT_OK when the device accepted */                \
    /* the value. SnmpVerifyPassword returns XODVNT_VERIFIED (0) when the device */               \
    /* accepts the password (a null password counts as the empty text), otherwise */              \
    /* one of the XODVNT_VERIFY_* codes or the device's status, as listed with the */             \
    /* results above. */                                                                          \
    X(15, int32_t, SnmpStringSend, (ClientHandle handle, const char* address, const char* oid,    \
                                    const char* value))                                           \
    X(16, int32_t, SnmpVerifyPassword, (ClientHandle handle, const char* address,                 \
                                        const char* password))

#define XODVNT_DECLARE_EXPORT(ordinal, result, name, parameters) \
    result XODVNT_API XoDvNet_##name parameters;
XODVNT_EXPORT_LIST(XODVNT_DECLARE_EXPORT)
#undef XODVNT_DECLARE_EXPORT

#ifdef __cplusplus
}
#endif

#endif /* XODVNT_H */
