// What the snmp-set and verify commands say when SNMP did not get through.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt_library.h"

namespace xohost {

// The longest a device's silence lasts before a request fails: DeZaZURA.dll
// tries three times, waiting 200, 400 and 800 ms, and the library repeats a
// Load that got no answer once.
constexpr int kSnmpAnswerWaitMs = 2800;

// Why SNMP cannot work at all ("" when DeZaZURA.dll is beside XODVNT.dll,
// where the library loads it from).
inline std::string SnmpUnavailableReason() {
    const std::string path = ProgramFolder() + "DeZaZURA.dll";
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return "";
    return "SNMP is not available: there is no DeZaZURA.dll beside XODVNT.dll";
}

}  // namespace xohost
