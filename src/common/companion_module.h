// Loads the outside libraries (debug output, SNMP, crypto): from the folder
// that holds this library first, then by the host's safe search (the
// application's folder, System32, the folders it added), never from the
// current folder or PATH, so that a DLL planted there cannot run inside the
// host.
#pragma once

#include <windows.h>

#include "entry_points.h"

namespace xodvnt {

// The folder of the module that contains this code, with a trailing
// backslash; empty when it cannot be had.
const char* OwnModuleFolder() noexcept;

// `fileName` beside this module when it is there, else by the safe search.
// On failure returns null with GetLastError set by the loader.
HMODULE LoadCompanion(const char* fileName) noexcept;

}  // namespace xodvnt
