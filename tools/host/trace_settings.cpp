/*
 * Finds the trace library already in the process and switches on the outputs asked for, one
 * setting call each. The first refusal ends the work and is turned into a sentence for the user.
 */
#include "trace_settings.h"

#include <windows.h>

#include <cstring>

namespace xohost {
namespace {

std::string Refusal(int32_t result, const std::string& what) {
    if (result == XODBGOUT_SETTING_SWITCHED_OFF) {
        return "the trace is switched off for this process (XODBGOUT_OFF is set)";
    }
    if (result == XODBGOUT_SETTING_NOT_OPEN) return "XoDbgOut.dll has no open trace";
    return "the trace library refused " + what + " (result " + std::to_string(result) + ")";
}

}  // namespace

DebugSettingFn LoadedSetting() {
    // This neither loads the library nor adds a reference to it, so the result is null before
    // something else has loaded it.
    const HMODULE library = ::GetModuleHandleA("XoDbgOut.dll");
    if (library == nullptr) return nullptr;
    const FARPROC entry = ::GetProcAddress(library, "DebugSetting");
    DebugSettingFn setting = nullptr;
    // Copies the pointer's bytes instead of casting between function types; a missing entry stays
    // null.
    std::memcpy(&setting, &entry, sizeof(setting));
    return setting;
}

bool ApplyTraceOptions(const TraceOptions& options, std::string& error) {
    if (!options.standardError && options.file.empty()) return true;
    const DebugSettingFn setting = LoadedSetting();
    if (setting == nullptr) {
        error = "no trace: XoDbgOut.dll beside XODVNT.dll is missing or too old";
        return false;
    }
    if (!options.file.empty()) {
        const int32_t result = setting("XODBGOUT_FILE", options.file.c_str());
        if (result != XODBGOUT_SETTING_CHANGED) {
            error = result == XODBGOUT_SETTING_REFUSED
                        ? "cannot write the trace to " + options.file
                        : Refusal(result, "the trace file");
            return false;
        }
    }
    // Reached only once the file setting, if any, was accepted. A refusal here does not undo it.
    if (options.standardError) {
        const int32_t result = setting("XODBGOUT_STDERR", "1");
        if (result != XODBGOUT_SETTING_CHANGED) {
            error = Refusal(result, "standard error");
            return false;
        }
    }
    return true;
}

}  // namespace xohost
