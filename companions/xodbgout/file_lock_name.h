// The name of the mutex that every process writing one log file shares.
#pragma once

#include <string>

namespace xodbgout {

// The same name for every spelling of one full path that differs only in
// letter case or slashes; a valid mutex name (no backslash) for any path.
std::string FileLockName(const std::string& fullPath);

}  // namespace xodbgout
