#include "file_lock_name.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace xodbgout {

std::string FileLockName(const std::string& fullPath) {
    // FNV-1a over the upper-cased path: mutex names may not hold backslashes.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : fullPath) {
        const char folded = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
        hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "XoDbgOutLogFile_%016llX",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace xodbgout
