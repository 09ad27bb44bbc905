// XODVNT.dll as the host tool uses it: loaded from the tool's own folder on
// first use, with its exports resolved, and one client object made then.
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

    // The session's client object, made on first use after loading
    // XODVNT.dll from the folder of this program. Null when either fails,
    // after saying why on standard error.
    ClientHandle client();
    // The exports; valid once client() gave a client object.
    const XoDvNetApi* operator->() const { return &library_.api(); }
    // Deletes the client object now (the destructor does it otherwise).
    void DeleteClient();

private:
    XoDvNetLibrary library_;
    ClientHandle client_ = nullptr;
};

}  // namespace xohost
