/*
 * For hosts that load XODVNT.dll at run time instead of linking its import
 * library: the 18 exports as one table of function pointers, resolved by name.
 *
 *   HMODULE dll = LoadLibraryExA("C:\\path\\XODVNT.dll", NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
 *   XoDvNetApi api;
 *   const char* missing = XoDvNetResolve(dll, &api);   // NULL when all were found
 */
#ifndef XODVNT_DYNAMIC_H
#define XODVNT_DYNAMIC_H

#include <windows.h>
#include <string.h>

#include "xodvnt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XoDvNetApi {
    int32_t (XODVNT_API *New)(ClientHandle*);
    int32_t (XODVNT_API *Delete)(ClientHandle);
    int32_t (XODVNT_API *OpenDevice)(ClientHandle, int32_t, const char*, int32_t);
    int32_t (XODVNT_API *ReadDevice)(ClientHandle, void*, int32_t);
    int32_t (XODVNT_API *WriteDevice)(ClientHandle, const void*, int32_t);
    void (XODVNT_API *CloseDevice)(ClientHandle);
    int32_t (XODVNT_API *OpenUdpServer)(ClientHandle, uint16_t*);
    void (XODVNT_API *CloseUdpServer)(ClientHandle);
    void (XODVNT_API *AddIpAddressUdpServer)(ClientHandle, const UdpPeer*);
    void (XODVNT_API *DeleteIpAddressUdpServer)(ClientHandle, const UdpPeer*);
    int32_t (XODVNT_API *ReadUdpServer)(ClientHandle, void*, int32_t, UdpPeer*, uint16_t*);
    int32_t (XODVNT_API *WriteUdpServer)(ClientHandle, const void*, int32_t, const char*, uint16_t);
    int32_t (XODVNT_API *GetLocalHost)(ClientHandle, char*, int32_t);
    int32_t (XODVNT_API *GetLocalAddress)(ClientHandle, char*, int32_t);
    int32_t (XODVNT_API *GetAddressByName)(ClientHandle, const char*, char*, int32_t);
    int32_t (XODVNT_API *GetLocalAddressEx)(ClientHandle, const char*, char*, int32_t);
    int32_t (XODVNT_API *SnmpStringSend)(ClientHandle, const char*, const char*, const char*);
    int32_t (XODVNT_API *SnmpVerifyPassword)(ClientHandle, const char*, const char*);
} XoDvNetApi;

/* Resolves every export of `dll` into `api`. Returns NULL when all were
 * found, or the name of the first one missing. */
static inline const char* XoDvNetResolve(HMODULE dll, XoDvNetApi* api) {
    const char* missing = NULL;
    FARPROC entry;
#define XODVNT_RESOLVE(field)                                    \
    entry = GetProcAddress(dll, "XoDvNet_" #field);              \
    if (entry == NULL && missing == NULL) missing = "XoDvNet_" #field; \
    memcpy(&api->field, &entry, sizeof(entry));
    XODVNT_RESOLVE(New)
    XODVNT_RESOLVE(Delete)
    XODVNT_RESOLVE(OpenDevice)
    XODVNT_RESOLVE(ReadDevice)
    XODVNT_RESOLVE(WriteDevice)
    XODVNT_RESOLVE(CloseDevice)
    XODVNT_RESOLVE(OpenUdpServer)
    XODVNT_RESOLVE(CloseUdpServer)
    XODVNT_RESOLVE(AddIpAddressUdpServer)
    XODVNT_RESOLVE(DeleteIpAddressUdpServer)
    XODVNT_RESOLVE(ReadUdpServer)
    XODVNT_RESOLVE(WriteUdpServer)
    XODVNT_RESOLVE(GetLocalHost)
    XODVNT_RESOLVE(GetLocalAddress)
    XODVNT_RESOLVE(GetAddressByName)
    XODVNT_RESOLVE(GetLocalAddressEx)
    XODVNT_RESOLVE(SnmpStringSend)
    XODVNT_RESOLVE(SnmpVerifyPassword)
#undef XODVNT_RESOLVE
    return missing;
}

#ifdef __cplusplus
}
#endif

#endif /* XODVNT_DYNAMIC_H */
