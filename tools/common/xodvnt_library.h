// XODVNT.dll as a program of this build loads it: by full path, with every
// export resolved by name. The host tool and the tests both load it this way.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"
#include "xodvnt_dynamic.h"

namespace xohost {

// The folder that holds this program, with a trailing backslash.
std::string ProgramFolder();

class XoDvNetLibrary {
public:
    // Loads the DLL at `path` (backslashes, so that its neighbours are found
    // beside it). On failure writes `error`, leaves nothing loaded and
    // returns false.
    bool Load(const std::string& path, std::string& error);
    // FreeLibrary now (process detach runs); the table keeps its last values.
    void Unload() { module_.reset(); }

    const XoDvNetApi& api() const { return api_; }
    HMODULE module() const { return module_.get(); }

private:
    xodvnt::UniqueModule module_;
    XoDvNetApi api_{};
};

}  // namespace xohost
