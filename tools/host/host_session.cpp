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

template <typename Fn>
bool Resolve(HMODULE module, Fn& entry, const char* name, std::string& error) {
    entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    if (entry == nullptr) error = std::string("XODVNT.dll lacks ") + name;
    return entry != nullptr;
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
    return Resolve(module_, api_.New, "XoDvNet_New", error) &&
           Resolve(module_, api_.Delete, "XoDvNet_Delete", error) &&
           Resolve(module_, api_.OpenDevice, "XoDvNet_OpenDevice", error) &&
           Resolve(module_, api_.ReadDevice, "XoDvNet_ReadDevice", error) &&
           Resolve(module_, api_.WriteDevice, "XoDvNet_WriteDevice", error) &&
           Resolve(module_, api_.CloseDevice, "XoDvNet_CloseDevice", error) &&
           Resolve(module_, api_.OpenUdpServer, "XoDvNet_OpenUdpServer", error) &&
           Resolve(module_, api_.CloseUdpServer, "XoDvNet_CloseUdpServer", error) &&
           Resolve(module_, api_.AddIpAddressUdpServer, "XoDvNet_AddIpAddressUdpServer", error) &&
           Resolve(module_, api_.DeleteIpAddressUdpServer, "XoDvNet_DeleteIpAddressUdpServer", error) &&
           Resolve(module_, api_.ReadUdpServer, "XoDvNet_ReadUdpServer", error) &&
           Resolve(module_, api_.WriteUdpServer, "XoDvNet_WriteUdpServer", error) &&
           Resolve(module_, api_.GetLocalHost, "XoDvNet_GetLocalHost", error) &&
           Resolve(module_, api_.GetLocalAddress, "XoDvNet_GetLocalAddress", error) &&
           Resolve(module_, api_.GetAddressByName, "XoDvNet_GetAddressByName", error) &&
           Resolve(module_, api_.GetLocalAddressEx, "XoDvNet_GetLocalAddressEx", error) &&
           Resolve(module_, api_.SnmpStringSend, "XoDvNet_SnmpStringSend", error) &&
           Resolve(module_, api_.SnmpVerifyPassword, "XoDvNet_SnmpVerifyPassword", error);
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
