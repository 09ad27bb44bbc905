// Loads the outside libraries (debug output, SNMP, crypto) by the full path of
// the folder that holds this library, never by the search order, so that a
// DLL planted in the current folder cannot run inside the host.
#pragma once

#include <windows.h>

#include <cstddef>

namespace xodvnt {

// The folder of the module that contains this code, with a trailing
// backslash; empty when it cannot be had.
const char* OwnModuleFolder() noexcept;

// LoadLibrary of `fileName` beside this module. On failure returns null with
// GetLastError set by the loader.
HMODULE LoadCompanion(const char* fileName) noexcept;

// Resolves every name in order, all lookups made whatever the earlier ones
// gave; returns true when all were found.
bool ResolveEntryPoints(HMODULE module, const char* const* names, FARPROC* entries,
                        std::size_t count) noexcept;

// An entry point as its real type (the cast goes through the generic function
// pointer type, which the compiler accepts for any signature).
template <typename Fn>
Fn EntryPointAs(FARPROC entry) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace xodvnt
