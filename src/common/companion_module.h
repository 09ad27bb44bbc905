// Loads the outside libraries (debug output, SNMP, crypto) by the full path of
// the folder that holds this library, never by the search order, so that a
// DLL planted in the current folder cannot run inside the host.
#pragma once

#include <windows.h>

#include "common/entry_points.h"

namespace xodvnt {

// The folder of the module that contains this code, with a trailing
// backslash; empty when it cannot be had.
const char* OwnModuleFolder() noexcept;

// LoadLibrary of `fileName` beside this module. On failure returns null with
// GetLastError set by the loader.
HMODULE LoadCompanion(const char* fileName) noexcept;

}  // namespace xodvnt
