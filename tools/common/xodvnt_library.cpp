#include "xodvnt_library.h"

#include "system_message.h"

namespace xohost {

std::string ProgramFolder() {
    char path[MAX_PATH * 2];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string folder(path, length);
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    folder.resize(folder.find_last_of('\\') + 1);
    return folder;
}

bool XoDvNetLibrary::Load(const std::string& path, std::string& error) {
    module_.reset(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module_) {
        error = "cannot load " + path + " (" + SystemErrorText(::GetLastError()) + ")";
        return false;
    }
    if (const char* missing = XoDvNetResolve(module_.get(), &api_)) {
        error = std::string("XODVNT.dll lacks ") + missing;
        module_.reset();
        return false;
    }
    return true;
}

}  // namespace xohost
