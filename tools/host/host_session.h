// XODVNT.dll as the host tool uses it: loaded from the tool's own folder, with
// its exports resolved, and one client object made on first use.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt.h"

namespace xohost {

struct XoDvNetExports {
    decltype(&XoDvNet_New) New;
    decltype(&XoDvNet_Delete) Delete;
    decltype(&XoDvNet_OpenDevice) OpenDevice;
    decltype(&XoDvNet_ReadDevice) ReadDevice;
    decltype(&XoDvNet_WriteDevice) WriteDevice;
    decltype(&XoDvNet_CloseDevice) CloseDevice;
    decltype(&XoDvNet_OpenUdpServer) OpenUdpServer;
    decltype(&XoDvNet_CloseUdpServer) CloseUdpServer;
    decltype(&XoDvNet_AddIpAddressUdpServer) AddIpAddressUdpServer;
    decltype(&XoDvNet_DeleteIpAddressUdpServer) DeleteIpAddressUdpServer;
    decltype(&XoDvNet_ReadUdpServer) ReadUdpServer;
    decltype(&XoDvNet_WriteUdpServer) WriteUdpServer;
    decltype(&XoDvNet_GetLocalHost) GetLocalHost;
    decltype(&XoDvNet_GetLocalAddress) GetLocalAddress;
    decltype(&XoDvNet_GetAddressByName) GetAddressByName;
    decltype(&XoDvNet_GetLocalAddressEx) GetLocalAddressEx;
    decltype(&XoDvNet_SnmpStringSend) SnmpStringSend;
    decltype(&XoDvNet_SnmpVerifyPassword) SnmpVerifyPassword;
};

class HostSession {
public:
    HostSession() = default;
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads XODVNT.dll from the folder of this program; writes `error` and
    // returns false when it cannot.
    bool Load(std::string& error);
    const XoDvNetExports& api() const { return api_; }
    const XoDvNetExports* operator->() const { return &api_; }

    // The session's client object, made on first use (null when New fails).
    ClientHandle client();
    // Deletes the client object now (the destructor does it otherwise).
    void DeleteClient();

private:
    HMODULE module_ = nullptr;
    XoDvNetExports api_{};
    ClientHandle client_ = nullptr;
};

}  // namespace xohost
