// Ctrl-C and Ctrl-Break for the host tool. A command that holds something
// open polls Interrupted() and ends after closing it; main then exits with
// kExitInterrupted. Where a command blocks with nothing open (reading
// standard input), an EndAtOnceOnInterrupt lets the interrupt end the process.
#pragma once

#include <windows.h>

namespace xohost {

// Takes over Ctrl-C and Ctrl-Break for the rest of the process.
void InstallInterruptHandler();

// Whether Ctrl-C or Ctrl-Break came.
bool Interrupted();

// While one lives, an interrupt ends the process at once with
// kExitInterrupted, after giving `console` its `mode` back (when not null)
// and writing `line` (static text) to standard error. Made after an
// interrupt, it ends the process at once.
class EndAtOnceOnInterrupt {
public:
    explicit EndAtOnceOnInterrupt(const char* line, HANDLE console = nullptr, DWORD mode = 0);
    ~EndAtOnceOnInterrupt();
    EndAtOnceOnInterrupt(const EndAtOnceOnInterrupt&) = delete;
    EndAtOnceOnInterrupt& operator=(const EndAtOnceOnInterrupt&) = delete;
};

}  // namespace xohost
