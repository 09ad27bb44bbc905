/*
 * Loads XODVNT.dll and makes its client object on the first request, then hands out the same
 * object until DeleteClient() clears it. A request after that makes a new object from the library
 * already loaded.
 */
#include "host_session.h"

#include <cstdio>

namespace xohost {

ClientHandle HostSession::client() {
    if (client_ != nullptr) return client_;
    if (library_.module() == nullptr) {
        std::string error;
        if (!library_.Load(ProgramFolder() + "XODVNT.dll", error)) {
            std::fprintf(stderr,
                         "xodvnt-host: %s: XODVNT.dll, with the DLLs it uses, belongs beside "
                         "xodvnt-host.exe\n",
                         error.c_str());
            return nullptr;
        }
        if (!ApplyTraceOptions(trace_, error)) {
            std::fprintf(stderr, "xodvnt-host: %s\n", error.c_str());
            // Left loaded, the library would make a later call skip the trace step above.
            library_.Unload();
            return nullptr;
        }
    }
    if (library_.api().New(&client_) != XODVNT_OK) {
        client_ = nullptr;
        std::fprintf(stderr,
                     "xodvnt-host: no client object could be made: out of memory (result %d)\n",
                     XODVNT_FAILED);
    }
    return client_;
}

void HostSession::DeleteClient() {
    if (client_ != nullptr) {
        library_.api().Delete(client_);
        client_ = nullptr;
    }
}

}  // namespace xohost
