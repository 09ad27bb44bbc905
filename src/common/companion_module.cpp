#include "common/companion_module.h"

#include <cstring>

namespace xodvnt {
namespace {

// Big enough for any path GetModuleFileNameA gives without the long-path
// prefix; a longer one is refused rather than cut.
constexpr std::size_t kPathCapacity = MAX_PATH * 2;

struct FolderText {
    char text[kPathCapacity];
};

// The folder of the module holding this code, with a trailing backslash;
// empty when it cannot be had. Allocates nothing, since it runs from the
// loader's process attach.
FolderText FindOwnFolder() noexcept {
    FolderText result{};
    char* folder = result.text;
    HMODULE self = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&FindOwnFolder), &self)) {
        return result;
    }
    const DWORD length = ::GetModuleFileNameA(self, folder, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        folder[0] = '\0';
        return result;
    }
    std::size_t end = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (folder[i] == '/') folder[i] = '\\';
        if (folder[i] == '\\') end = i + 1;
    }
    folder[end] = '\0';
    return result;
}

}  // namespace

const char* OwnModuleFolder() noexcept {
    // Computed once; a module's own path does not change while it is loaded.
    static const FolderText folder = FindOwnFolder();
    return folder.text;
}

// A file that is not beside this module, or whose path would not fit, is
// left to the safe search; one that is there is loaded from there or not at
// all.
HMODULE LoadCompanion(const char* fileName) noexcept {
    const char* folder = OwnModuleFolder();
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t nameLength = std::strlen(fileName);
    if (folderLength != 0 && folderLength + nameLength < kPathCapacity) {
        char path[kPathCapacity];
        std::memcpy(path, folder, folderLength);
        std::memcpy(path + folderLength, fileName, nameLength + 1);
        if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            return ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    // The application's folder, System32 and the folders the host added:
    // never the current folder, never PATH.
    return ::LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace xodvnt
