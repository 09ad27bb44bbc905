#include "host_library.h"

#include <stdexcept>

namespace xotest {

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

std::string HostFolder(const std::string& variant) {
    return ProgramFolder() + "..\\hosts\\" + variant + "\\";
}

HostLibrary::HostLibrary(const std::string& variant) {
    const std::string path = HostFolder(variant) + "XODVNT.dll";
    module_ = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr) throw std::runtime_error("cannot load " + path);
    if (const char* missing = XoDvNetResolve(module_, &api_)) {
        throw std::runtime_error(std::string("missing export ") + missing);
    }
}

void HostLibrary::Unload() {
    if (module_ != nullptr) {
        ::FreeLibrary(module_);
        module_ = nullptr;
    }
}

Client::Client(const HostLibrary& library) : library_(library) {
    if (library_->New(&handle_) != 1 || handle_ == nullptr) {
        throw std::runtime_error("XoDvNet_New failed");
    }
}

Client::~Client() { Delete(); }

void Client::Delete() {
    if (handle_ != nullptr) {
        library_->Delete(handle_);
        handle_ = nullptr;
    }
}

}  // namespace xotest
