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

/* One function pointer for each export, named as the export without its
 * "XoDvNet_", in the order of XODVNT_EXPORT_LIST (xodvnt.h): New, Delete,
 * OpenDevice, ..., SnmpVerifyPassword. */
typedef struct XoDvNetApi {
#define XODVNT_API_FIELD(ordinal, result, name, parameters) result(XODVNT_API* name) parameters;
    XODVNT_EXPORT_LIST(XODVNT_API_FIELD)
#undef XODVNT_API_FIELD
} XoDvNetApi;

/* Resolves every export of `dll` into `api`, in the table's order. Returns
 * NULL when all were found, or the name of the first one missing. */
static inline const char* XoDvNetResolve(HMODULE dll, XoDvNetApi* api) {
    const char* missing = NULL;
    FARPROC entry;
#define XODVNT_RESOLVE(ordinal, result, name, parameters)              \
    entry = GetProcAddress(dll, "XoDvNet_" #name);                     \
    if (entry == NULL && missing == NULL) missing = "XoDvNet_" #name; \
    memcpy(&api->name, &entry, sizeof(entry));
    XODVNT_EXPORT_LIST(XODVNT_RESOLVE)
#undef XODVNT_RESOLVE
    return missing;
}

#ifdef __cplusplus
}
#endif

#endif /* XODVNT_DYNAMIC_H */
