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
    auto resolve = [this](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module_, name)));
        if (entry == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    };
    resolve(api_.New, "XoDvNet_New");
    resolve(api_.Delete, "XoDvNet_Delete");
    resolve(api_.OpenDevice, "XoDvNet_OpenDevice");
    resolve(api_.ReadDevice, "XoDvNet_ReadDevice");
    resolve(api_.WriteDevice, "XoDvNet_WriteDevice");
    resolve(api_.CloseDevice, "XoDvNet_CloseDevice");
    resolve(api_.OpenUdpServer, "XoDvNet_OpenUdpServer");
    resolve(api_.CloseUdpServer, "XoDvNet_CloseUdpServer");
    resolve(api_.AddIpAddressUdpServer, "XoDvNet_AddIpAddressUdpServer");
    resolve(api_.DeleteIpAddressUdpServer, "XoDvNet_DeleteIpAddressUdpServer");
    resolve(api_.ReadUdpServer, "XoDvNet_ReadUdpServer");
    resolve(api_.WriteUdpServer, "XoDvNet_WriteUdpServer");
    resolve(api_.GetLocalHost, "XoDvNet_GetLocalHost");
    resolve(api_.GetLocalAddress, "XoDvNet_GetLocalAddress");
    resolve(api_.GetAddressByName, "XoDvNet_GetAddressByName");
    resolve(api_.GetLocalAddressEx, "XoDvNet_GetLocalAddressEx");
    resolve(api_.SnmpStringSend, "XoDvNet_SnmpStringSend");
    resolve(api_.SnmpVerifyPassword, "XoDvNet_SnmpVerifyPassword");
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
