// XODVNT.dll loaded as a host loads it, from one of the build's host folders
// (hosts/<variant>/), with its exports resolved by name.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt.h"

namespace xotest {

// The folder that holds this test program, with a trailing backslash.
std::string ProgramFolder();
// <build>\hosts\<variant>\ (test programs live in <build>\tests\).
std::string HostFolder(const std::string& variant);

struct XoDvNetApi {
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

class HostLibrary {
public:
    explicit HostLibrary(const std::string& variant);  // throws when it cannot load
    ~HostLibrary() { Unload(); }
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    const XoDvNetApi& api() const { return api_; }
    const XoDvNetApi* operator->() const { return &api_; }
    HMODULE module() const { return module_; }
    void Unload();  // FreeLibrary: process detach runs

private:
    HMODULE module_ = nullptr;
    XoDvNetApi api_{};
};

// A client object for the length of a scope.
class Client {
public:
    explicit Client(const HostLibrary& library);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ClientHandle get() const { return handle_; }
    operator ClientHandle() const { return handle_; }
    void Delete();

private:
    const HostLibrary& library_;
    ClientHandle handle_ = nullptr;
};

}  // namespace xotest
