// XODVNT.dll as the host tool uses it: loaded from the tool's own folder, with
// its exports resolved, and one client object made on first use.
#pragma once

#include <string>

#include "xodvnt_dynamic.h"
#include "xodvnt_library.h"

namespace xohost {

class HostSession {
public:
    HostSession() = default;
    ~HostSession() { DeleteClient(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads XODVNT.dll from the folder of this program; writes `error` and
    // returns false when it cannot.
    bool Load(std::string& error) { return library_.Load(ProgramFolder() + "XODVNT.dll", error); }
    const XoDvNetApi* operator->() const { return &library_.api(); }

    // The session's client object, made on first use (null when New fails).
    ClientHandle client();
    // Deletes the client object now (the destructor does it otherwise).
    void DeleteClient();

private:
    XoDvNetLibrary library_;
    ClientHandle client_ = nullptr;
};

}  // namespace xohost
