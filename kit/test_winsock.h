// A test's or a benchmark's own use of Windows Sockets, apart from the
// library's: started once, on first need, and cleaned up when the program
// ends.
#pragma once

#include <winsock2.h>

namespace xotest {

inline void StartWinsock() {
    struct WinsockUse {
        WinsockUse() {
            WSADATA data;
            ::WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~WinsockUse() { ::WSACleanup(); }
    };
    static WinsockUse use;
}

}  // namespace xotest
