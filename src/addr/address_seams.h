// Seams for tests: the platform calls behind the address services, replaced
// so that paths the machine cannot produce on demand can be driven.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstddef>

namespace xodvnt {

// The resolver behind GetAddressByName (null restores gethostbyname).
using HostLookupFn = hostent*(WSAAPI*)(const char* name);
HostLookupFn SetHostLookupForTesting(HostLookupFn lookup);

// The adapter list source behind GetLocalAddressEx (null restores GetAdaptersInfo).
using AdaptersInfoFn = ULONG(WINAPI*)(PIP_ADAPTER_INFO list, PULONG size);
AdaptersInfoFn SetAdaptersInfoForTesting(AdaptersInfoFn source);

// The heap of the adapter list buffer (nulls restore malloc and free).
struct AdapterListHeap {
    void* (*allocate)(std::size_t size);
    void (*release)(void* block);
};
AdapterListHeap SetAdapterListHeapForTesting(AdapterListHeap heap);

}  // namespace xodvnt
