#include "host_session.h"

namespace xohost {
namespace {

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

}  // namespace

HostSession::~HostSession() {
    DeleteClient();
    if (module_ != nullptr) ::FreeLibrary(module_);
}

bool HostSession::Load(std::string& error) {
    const std::string path = ProgramFolder() + "XODVNT.dll";
    module_ = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    if (const char* missing = XoDvNetResolve(module_, &api_)) {
        error = std::string("XODVNT.dll lacks ") + missing;
        return false;
    }
    return true;
}

ClientHandle HostSession::client() {
    if (client_ == nullptr && api_.New != nullptr && api_.New(&client_) != 1) client_ = nullptr;
    return client_;
}

void HostSession::DeleteClient() {
    if (client_ != nullptr) {
        api_.Delete(client_);
        client_ = nullptr;
    }
}

}  // namespace xohost
