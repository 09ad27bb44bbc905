// The seven entry points of DeZaZURA.dll as typed slots, and the one table
// that resolves them by name. Header-only, so that whoever loads the library
// (the client object's binding, the tests, the benchmarks) resolves it the
// same way.
#pragma once

#include <windows.h>

#include "dezazura.h"
#include "entry_points.h"

namespace xodvnt {

struct SnmpEntryPoints {
    SnmpInitFn Init = nullptr;
    SnmpSetAddressFn SetAddress = nullptr;
    SnmpSetOidMessFn SetOidMess = nullptr;
    SnmpOidMessClearFn OidMessClear = nullptr;
    SnmpLoadFn Load = nullptr;
    SnmpGetValueExFn GetValueEx = nullptr;
    SnmpQuitFn Quit = nullptr;
};

// Fills every slot of `entries` (null where missing); returns null when all
// were found, otherwise the first name missing.
inline const char* ResolveSnmpEntryPoints(HMODULE module, SnmpEntryPoints& entries) noexcept {
    const EntryPoint table[] = {
        {"Init", &entries.Init},
        {"SetAddress", &entries.SetAddress},
        {"SetOidMess", &entries.SetOidMess},
        {"OidMessClear", &entries.OidMessClear},
        {"Load", &entries.Load},
        {"GetValueEx", &entries.GetValueEx},
        {"Quit", &entries.Quit},
    };
    return ResolveEntryPoints(module, table);
}

}  // namespace xodvnt
