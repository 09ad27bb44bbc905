// Entry points of a loaded module resolved by name into typed slots, from a
// table of {name, &slot} rows whose size comes from the array, so that a row
// can never pair a name with another row's slot.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace xodvnt {

struct EntryPoint {
    template <typename Fn>
    EntryPoint(const char* entryName, Fn* entrySlot) noexcept : name(entryName), slot(entrySlot) {
        static_assert(std::is_function_v<std::remove_pointer_t<Fn>>,
                      "an entry point's slot is a function pointer");
        static_assert(sizeof(Fn) == sizeof(FARPROC), "a function pointer is one FARPROC");
    }
    const char* name;
    void* slot;
};

// Looks up every row (all lookups made whatever the earlier ones gave) and
// stores each result, null when missing, in its slot. Returns null when all
// were found, otherwise the name of the first one missing.
template <std::size_t N>
const char* ResolveEntryPoints(HMODULE module, const EntryPoint (&table)[N]) noexcept {
    const char* missing = nullptr;
    for (const EntryPoint& row : table) {
        const FARPROC entry = ::GetProcAddress(module, row.name);
        if (entry == nullptr && missing == nullptr) missing = row.name;
        std::memcpy(row.slot, &entry, sizeof(entry));
    }
    return missing;
}

}  // namespace xodvnt
