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

/* Client lifecycle. New writes the handle and returns 1, or returns 0 with
 * nothing written when no memory could be had. Delete accepts null and
 * always returns 1. */
int32_t XODVNT_API XoDvNet_New(ClientHandle* handle);
int32_t XODVNT_API XoDvNet_Delete(ClientHandle handle);

/* Device stream channel (buffered TCP). */
int32_t XODVNT_API XoDvNet_OpenDevice(ClientHandle handle, int32_t port,
                                      const char* address, int32_t readSize);
int32_t XODVNT_API XoDvNet_ReadDevice(ClientHandle handle, void* buffer, int32_t wanted);
int32_t XODVNT_API XoDvNet_WriteDevice(ClientHandle handle, const void* data, int32_t length);
void XODVNT_API XoDvNet_CloseDevice(ClientHandle handle);

/* UDP notification server (one per process). */
int32_t XODVNT_API XoDvNet_OpenUdpServer(ClientHandle handle, uint16_t* port);
void XODVNT_API XoDvNet_CloseUdpServer(ClientHandle handle);
void XODVNT_API XoDvNet_AddIpAddressUdpServer(ClientHandle handle, const UdpPeer* peer);
void XODVNT_API XoDvNet_DeleteIpAddressUdpServer(ClientHandle handle, const UdpPeer* peer);
int32_t XODVNT_API XoDvNet_ReadUdpServer(ClientHandle handle, void* buffer, int32_t size,
                                         UdpPeer* peer, uint16_t* senderPort);
int32_t XODVNT_API XoDvNet_WriteUdpServer(ClientHandle handle, const void* data, int32_t length,
                                          const char* address, uint16_t port);

/* Address services. */
int32_t XODVNT_API XoDvNet_GetLocalHost(ClientHandle handle, char* buffer, int32_t size);
int32_t XODVNT_API XoDvNet_GetLocalAddress(ClientHandle handle, char* buffer, int32_t size);
int32_t XODVNT_API XoDvNet_GetAddressByName(ClientHandle handle, const char* name,
                                            char* buffer, int32_t size);
int32_t XODVNT_API XoDvNet_GetLocalAddressEx(ClientHandle handle, const char* deviceAddress,
                                             char* buffer, int32_t size);

/* SNMP services. VerifyPassword returns 0 when the device accepts the
 * password (a null password counts as the empty text), a non-zero code
 * otherwise:
 *   -1   SNMP is not available (DeZaZURA.dll missing), the address is null,
 *        or the SNMP library refused a request;
 *   100  the password is longer than 255 characters;
 *   101  the challenge response could not be computed (random source or a
 *        digest failed); nothing was sent to the device;
 *   102  the crypto library RIRODEV.DLL could not be bound; nothing was sent;
 *   108  the device reports a password version other than 0 and 1;
 *   other: the SNMP library's result passed on: below 0 the exchange failed
 *        (DZ_LOAD_* in dezazura.h), above 0 the device's error-status: 2
 *        when the object does not exist, or the device's refusal of the
 *        password or of the response. */
int32_t XODVNT_API XoDvNet_SnmpStringSend(ClientHandle handle, const char* address,
                                          const char* oid, const char* value);
int32_t XODVNT_API XoDvNet_SnmpVerifyPassword(ClientHandle handle, const char* address,
                                              const char* password);

#ifdef __cplusplus
}
#endif

#endif /* XODVNT_H */
