// A caller's text without its terminator, for the checks that a text with a
// known maximum is never read past it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace xotest {

// Text that ends where the readable memory ends: the page after it is made
// inaccessible, so a read past the last character kills the test.
class PageEndText {
public:
    explicit PageEndText(const std::string& text) {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<char*>(
            ::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
        start_ = base_ + page_ - text.size();
        std::memcpy(start_, text.data(), text.size());  // no terminator
    }
    ~PageEndText() { ::VirtualFree(base_, 0, MEM_RELEASE); }
    PageEndText(const PageEndText&) = delete;
    PageEndText& operator=(const PageEndText&) = delete;
    const char* get() const { return start_; }

private:
    DWORD page_ = 0;
    char* base_ = nullptr;
    char* start_ = nullptr;
};

}  // namespace xotest
