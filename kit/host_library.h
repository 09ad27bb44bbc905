// XODVNT.dll loaded as a host loads it, from one of the build's host folders
// (hosts/<variant>/), with its exports resolved by name.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt_dynamic.h"
#include "xodvnt_library.h"

namespace xotest {

// The folder that holds this program, with a trailing backslash.
using xohost::ProgramFolder;
// <build>\hosts\<variant>\ (test programs live in <build>\tests\, benchmarks in
// <build>\bench\).
std::string HostFolder(const std::string& variant);

class HostLibrary {
public:
    explicit HostLibrary(const std::string& variant);  // throws when it cannot load

    const XoDvNetApi& api() const { return library_.api(); }
    const XoDvNetApi* operator->() const { return &library_.api(); }
    HMODULE module() const { return library_.module(); }
    void Unload() { library_.Unload(); }  // FreeLibrary: process detach runs

private:
    xohost::XoDvNetLibrary library_;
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
