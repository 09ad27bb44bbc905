// XODVNT.dll as the host tool uses it: loaded from the tool's own folder on
// first use, with its exports resolved, and one client object made then.
#pragma once

#include <string>
#include <utility>

#include "trace_settings.h"
#include "xodvnt_dynamic.h"
#include "xodvnt_library.h"

namespace xohost {

class HostSession {
public:
    // `trace`: the outputs --trace and --trace-file asked for, turned on once
    // XODVNT.dll (and with it XoDbgOut.dll) is loaded.
    explicit HostSession(TraceOptions trace) : trace_(std::move(trace)) {}
    ~HostSession() { DeleteClient(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // The session's client object, made on first use after loading
    // XODVNT.dll from the folder of this program and turning on the trace
    // asked for. Null when any of it fails, after saying why on standard
    // error.
    ClientHandle client();
    // The exports; valid once client() gave a client object.
    const XoDvNetApi* operator->() const { return &library_.api(); }
    // The file --trace-file gave, "" without it.
    const std::string& traceFile() const { return trace_.file; }
    // Deletes the client object now (the destructor does it otherwise).
    void DeleteClient();

private:
    TraceOptions trace_;
    XoDvNetLibrary library_;
    ClientHandle client_ = nullptr;
};

}  // namespace xohost
