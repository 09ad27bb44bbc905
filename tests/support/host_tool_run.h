// Runs the host tool (bin\xodvnt-host.exe) as a child process and collects
// what it wrote.
#pragma once

#include <windows.h>

#include <string>

namespace xotest {

struct ToolRun {
    int exitCode;        // -1 when it could not start or had to be killed
    DWORD processId;
    std::string output;  // standard output (and error, when merged), without '\r'
    std::string errors;  // standard error when not merged
};

// Waits at most `timeoutMs`; the child's standard input is NUL.
ToolRun RunHostTool(const std::string& arguments, bool mergeErrors = true,
                    DWORD timeoutMs = 20000);

}  // namespace xotest
