// GetLocalAddressEx: the address of the local adapter on a target's subnet,
// from the platform's adapter list, read afresh on every call.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "addr/address_seams.h"
#include "addr/address_services.h"
#include "addr/subnet_match.h"
#include "unique_resource.h"
#include "trace/trace_channel.h"

namespace xodvnt {
namespace {

constexpr char kPlaceholder[] = "0.0.0.0";
// Room for one adapter record.
constexpr ULONG kFirstListSize = 640;
// Dotted IPv4 text with its terminator.
constexpr std::size_t kAddressTextSize = 16;

std::atomic<AdaptersInfoFn> g_adaptersInfo{&::GetAdaptersInfo};
std::atomic<void* (*)(std::size_t)> g_allocate{&std::malloc};
std::atomic<void (*)(void*)> g_release{&std::free};

// The adapter list buffer, freed through the heap it came from on every way out.
struct AdapterListTraits {
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type block) noexcept { g_release.load()(block); }
};
using AdapterList = UniqueResource<AdapterListTraits>;

// Frees the list's previous block first, so that at most one is out at a time.
bool AllocateList(AdapterList& list, ULONG size) {
    list.reset();
    list.reset(g_allocate.load()(size));
    return static_cast<bool>(list);
}

IP_ADAPTER_INFO* Adapters(const AdapterList& list) {
    return static_cast<IP_ADAPTER_INFO*>(list.get());
}

std::size_t CountAdapters(const IP_ADAPTER_INFO* adapter) {
    std::size_t count = 0;
    for (; adapter != nullptr; adapter = adapter->Next) ++count;
    return count;
}

// A fixed-size text field of a platform record, up to its terminator.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// A field's text with a terminator of its own, for the trace's "%s".
template <std::size_t N>
struct TerminatedText {
    explicit TerminatedText(std::string_view text) {
        const std::size_t length = text.size() < N ? text.size() : N;
        std::memcpy(value, text.data(), length);
        value[length] = '\0';
    }
    char value[N + 1];
};
using AddressText = TerminatedText<kAddressTextSize>;

void TraceAdapter(const IP_ADAPTER_INFO& adapter, const AdapterAddress& address) {
    const TerminatedText<sizeof(adapter.Description)> description(FieldText(adapter.Description));
    Trace(kNetCall, "\t\t***\n");
    Trace(kNetCall, "\tAdapter Desc: \t%s\n", description.value);
    Trace(kNetCall, "\tIP Address: \t%s\n", AddressText(address.ip).value);
    Trace(kNetCall, "\tIP Mask: \t%s\n", AddressText(address.mask).value);
    Trace(kNetCall, "\t\t***\n");
}

}  // namespace

AdaptersInfoFn SetAdaptersInfoForTesting(AdaptersInfoFn source) {
    return g_adaptersInfo.exchange(source != nullptr ? source : &::GetAdaptersInfo);
}

AdapterListHeap SetAdapterListHeapForTesting(AdapterListHeap heap) {
    AdapterListHeap old{g_allocate.load(), g_release.load()};
    g_allocate = heap.allocate != nullptr ? heap.allocate : &std::malloc;
    g_release = heap.release != nullptr ? heap.release : &std::free;
    return old;
}

// The buffer reads "0.0.0.0" unless an adapter on the target's subnet is
// found and its address fits with its terminator; the rest of the buffer is
// then NUL. The target is read no further than 16 bytes.
int32_t GetLocalAddressEx(const char* deviceAddress, char* buffer, int32_t size) {
    if (buffer == nullptr) {
        Trace(kNetError, "GetLocalAddressEx Buffer[NULL] Error\n");
        return 0;
    }
    if (size < static_cast<int32_t>(sizeof(kPlaceholder))) {
        if (size > 0) buffer[0] = '\0';
        Trace(kNetError, "GetLocalAddressEx Size[%d] Error\n", size);
        return 0;
    }
    std::memcpy(buffer, kPlaceholder, sizeof(kPlaceholder));

    if (deviceAddress == nullptr) {
        Trace(kNetError, "GetLocalAddressEx Target[NULL] Error\n");
        return 0;
    }
    const std::size_t targetLength = strnlen(deviceAddress, kAddressTextSize);
    if (targetLength == kAddressTextSize) {
        Trace(kNetError, "GetLocalAddressEx Target not terminated within 16 bytes Error\n");
        return 0;
    }
    const std::string_view target(deviceAddress, targetLength);

    AdapterList list;
    ULONG listSize = kFirstListSize;
    if (!AllocateList(list, listSize)) {
        Trace(kNetSevere, "GetLocalAddressEx malloc error\n");
        return 0;
    }
    const AdaptersInfoFn adaptersInfo = g_adaptersInfo.load();
    if (adaptersInfo(Adapters(list), &listSize) == ERROR_BUFFER_OVERFLOW &&
        !AllocateList(list, listSize)) {
        Trace(kNetSevere, "GetLocalAddressEx malloc error\n");
        return 0;
    }
    // Made whatever the first call said; only this one counts.
    if (adaptersInfo(Adapters(list), &listSize) != NO_ERROR) {
        Trace(kNetError, "GetLocalAddressEx ::Call to GetAdaptersInfo failed.\n");
        return 0;
    }

    // Every adapter's first address, in the platform's order.
    std::vector<AdapterAddress> addresses;
    try {
        addresses.reserve(CountAdapters(Adapters(list)));
    } catch (const std::bad_alloc&) {
        Trace(kNetSevere, "GetLocalAddressEx malloc error\n");
        return 0;
    }
    for (const IP_ADAPTER_INFO* adapter = Adapters(list); adapter != nullptr;
         adapter = adapter->Next) {
        addresses.push_back({FieldText(adapter->IpAddressList.IpAddress.String),
                             FieldText(adapter->IpAddressList.IpMask.String)});
    }
    const std::ptrdiff_t chosen = FindAdapterOnSubnet(addresses, target);

    // The first match ends the search: the adapters looked at are those up
    // to it (all of them when none matches), each traced.
    const std::size_t looked =
        chosen == kNoAdapter ? addresses.size() : static_cast<std::size_t>(chosen) + 1;
    const IP_ADAPTER_INFO* adapter = Adapters(list);
    for (std::size_t i = 0; i < looked; ++i, adapter = adapter->Next) {
        TraceAdapter(*adapter, addresses[i]);
    }
    if (chosen == kNoAdapter) return 0;

    const std::string_view ip = addresses[static_cast<std::size_t>(chosen)].ip;
    const AddressText ipText(ip);
    Trace(kNetInfo, "GetLocalAddressEx :: Find Target Adapter IP-Address[%s].\n", ipText.value);
    if (ip.size() >= static_cast<std::size_t>(size)) {
        Trace(kNetError, "GetLocalAddressEx :: Target Adapter IP-Address[%s] Size[%d] Error\n",
              ipText.value, size);
        return 0;
    }
    std::memcpy(buffer, ip.data(), ip.size());
    std::memset(buffer + ip.size(), 0, static_cast<std::size_t>(size) - ip.size());
    return 1;
}

}  // namespace xodvnt
