#include "common/companion_module.h"

#include <cstring>
#include <string>

namespace xodvnt {
namespace {

std::string FindOwnFolder() {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&FindOwnFolder), &self)) {
        return std::string();
    }
    char path[MAX_PATH * 2];
    const DWORD length = ::GetModuleFileNameA(self, path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) return std::string();
    std::string folder(path, length);
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    const std::size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    folder.resize(slash + 1);
    return folder;
}

}  // namespace

const char* OwnModuleFolder() {
    // Computed once; a module's own path does not change while it is loaded.
    static const std::string folder = FindOwnFolder();
    return folder.c_str();
}

HMODULE LoadCompanion(const char* fileName) {
    const char* folder = OwnModuleFolder();
    if (*folder == '\0') {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path(folder);
    path += fileName;
    return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool ResolveEntryPoints(HMODULE module, const char* const* names, FARPROC* entries,
                        std::size_t count) {
    bool all = true;
    for (std::size_t i = 0; i < count; ++i) {
        entries[i] = ::GetProcAddress(module, names[i]);
        if (entries[i] == nullptr) all = false;
    }
    return all;
}

}  // namespace xodvnt
