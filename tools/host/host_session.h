// XODVNT.dll as the host tool uses it: loaded from the tool's own folder, with
// its exports resolved, and one client object made on first use.
#pragma once

#include <windows.h>

#include <string>

#include "xodvnt_dynamic.h"

namespace xohost {


class HostSession {
public:
    HostSession() = default;
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads XODVNT.dll from the folder of this program; writes `error` and
    // returns false when it cannot.
    bool Load(std::string& error);
    const XoDvNetApi* operator->() const { return &api_; }

    // The session's client object, made on first use (null when New fails).
    ClientHandle client();
    // Deletes the client object now (the destructor does it otherwise).
    void DeleteClient();

private:
    HMODULE module_ = nullptr;
    XoDvNetApi api_{};
    ClientHandle client_ = nullptr;
};

}  // namespace xohost
