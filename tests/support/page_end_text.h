// A caller's text without its terminator, for the checks that a text with a
// known maximum is never read past it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "unique_resource.h"

namespace xotest {

// Text that ends where the readable memory ends: the page after it is made
// inaccessible, so a read past the last character kills the test.
class PageEndText {
public:
    explicit PageEndText(const std::string& text) {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        page_ = info.dwPageSize;
        region_.reset(::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        char* const base = static_cast<char*>(region_.get());
        DWORD old = 0;
        ::VirtualProtect(base + page_, page_, PAGE_NOACCESS, &old);
        start_ = base + page_ - text.size();
        std::memcpy(start_, text.data(), text.size());  // no terminator
    }
    const char* get() const { return start_; }

private:
    DWORD page_ = 0;
    xodvnt::UniqueVirtualRegion region_;
    char* start_ = nullptr;
};

}  // namespace xotest
