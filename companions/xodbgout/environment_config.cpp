#include "environment_config.h"

#include <windows.h>

namespace xodbgout {
namespace {

bool LookUp(const char* name, std::string& value) {
    value.assign(256, '\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
        if (length == 0) {
            value.clear();
            return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        }
        if (length < value.size()) {
            value.resize(length);
            return true;
        }
        // Too small: length is the size needed, the terminator included.
        value.assign(length, '\0');
    }
}

}  // namespace

OutputConfig ReadEnvironmentConfig() { return ParseOutputConfig(LookUp); }

}  // namespace xodbgout
