// Runs one of the build's programs (bin\<name>, such as the host tool) as a
// child process and collects what it wrote.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"

namespace xotest {

struct ToolRun {
    int exitCode;        // -1 when it could not start or had to be killed
    DWORD processId;
    std::string output;  // standard output (and error, when merged), without '\r'
    std::string errors;  // standard error when not merged
};

// The standard handles a child program gets (inherited).
struct ChildHandles {
    HANDLE input;
    HANDLE output;
    HANDLE errors;
};

// Starts bin\<program> with `arguments`; on success returns true with the
// child's process handle in `process` (its thread handle is closed) and its id
// in `processId`. `exe` receives the program's full path either way.
bool StartProgram(const std::string& program, const std::string& arguments,
                  const ChildHandles& handles, xodvnt::UniqueHandle& process, DWORD& processId,
                  std::string& exe);

// Waits at most `timeoutMs`; the child's standard input is NUL.
ToolRun RunProgram(const std::string& program, const std::string& arguments,
                   bool mergeErrors = true, DWORD timeoutMs = 20000);

// The same with `input` as the child's standard input (written to a
// temporary file first).
ToolRun RunProgramWithInput(const std::string& program, const std::string& arguments,
                            const std::string& input, DWORD timeoutMs = 20000,
                            bool mergeErrors = true);

// bin\xodvnt-host.exe.
inline ToolRun RunHostTool(const std::string& arguments, bool mergeErrors = true,
                           DWORD timeoutMs = 20000) {
    return RunProgram("xodvnt-host.exe", arguments, mergeErrors, timeoutMs);
}

}  // namespace xotest
