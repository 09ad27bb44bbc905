// XODVNT.dll loaded as a host loads it, from one of the build's host folders
// (hosts/<variant>/), with its exports resolved by name.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt_dynamic.h"

namespace xotest {

// The folder that holds this test program, with a trailing backslash.
std::string ProgramFolder();
// <build>\hosts\<variant>\ (test programs live in <build>\tests\).
std::string HostFolder(const std::string& variant);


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
