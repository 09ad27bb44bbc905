/*
 * Runs a program from the build's bin folder until it ends or a time limit passes, and returns its
 * exit code and what it wrote. Both ways of running prepare an inheritable input handle, then
 * share one helper that starts the child, closes the parent's handles, waits and only then reads
 * the captured text. Capturing in files rather than pipes means a child that writes a lot does not
 * block while the parent is waiting.
 */
#include "host_tool_run.h"

#include <string>
#include <utility>

#include "host_library.h"
#include "unique_resource.h"

namespace xotest {
namespace {

// A temporary file the child writes through an inherited handle; read back
// and removed when the owner goes.
class CaptureFile {
public:
    CaptureFile() {
        char folder[MAX_PATH];
        char path[MAX_PATH];
        ::GetTempPathA(sizeof(folder), folder);
        ::GetTempFileNameA(folder, "xot", 0, path);
        path_ = path;
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        // GetTempFileNameA has already created the file, so this reopens it. Sharing both ways
        // lets Read open it even while a process started by the child still holds an inherited
        // write handle.
        handle_.reset(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    }
    ~CaptureFile() {
        // Closed first, because the handle does not share deletion and DeleteFileA would fail
        // while it is open.
        Close();
        ::DeleteFileA(path_.c_str());
    }
    HANDLE handle() const { return handle_.get(); }
    void Close() { handle_.reset(); }
    std::string Read() const {
        std::string text;
        const xodvnt::UniqueFileHandle file(::CreateFileA(path_.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return text;
        char buffer[4096];
        DWORD count = 0;
        while (::ReadFile(file.get(), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
            for (DWORD i = 0; i < count; ++i) {
                // Drops each carriage return, not just those before a newline: "a\r\nb" becomes
                // "a\nb" and "a\rb" becomes "ab".
                if (buffer[i] != '\r') text.push_back(buffer[i]);
            }
        }
        return text;
    }

private:
    std::string path_;
    xodvnt::UniqueFileHandle handle_;
};

}  // namespace

bool StartProgram(const std::string& program, const std::string& arguments,
                  const ChildHandles& handles, xodvnt::UniqueHandle& process, DWORD& processId,
                  std::string& exe) {
    exe = ProgramFolder() + "..\\bin\\" + program;
    // The quotes keep a path with spaces in one piece; `arguments` is appended as given, so
    // callers do their own quoting.
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles.input;
    startup.hStdOutput = handles.output;
    startup.hStdError = handles.errors;
    PROCESS_INFORMATION info{};
    // Under Wine on a loaded machine a launch now and then fails before the
    // program runs (the program itself never started, so nothing is run
    // twice): a few tries, a moment apart.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &info)) {
            break;
        }
        // Three tries mean at most two pauses, 400 ms in all. After the last failure `process` and
        // `processId` are untouched.
        if (attempt == kTries) return false;
        ::Sleep(200);
    }
    const xodvnt::UniqueHandle thread(info.hThread);  // never used
    process.reset(info.hProcess);
    processId = info.dwProcessId;
    return true;
}

namespace {

// Runs bin\<program> with `input` as its standard input (inherited).
ToolRun RunWithInputHandle(const std::string& program, const std::string& arguments,
                           xodvnt::UniqueFileHandle input, bool mergeErrors, DWORD timeoutMs) {
    ToolRun run{-1, 0, "", ""};
    CaptureFile output;
    CaptureFile errors;
    std::string exe;
    xodvnt::UniqueHandle process;
    // When merged, both streams use one handle and so one file position, which keeps their text in
    // the order written; the errors file then stays empty.
    const bool created = StartProgram(
        program, arguments,
        ChildHandles{input.get(), output.handle(), mergeErrors ? output.handle() : errors.handle()},
        process, run.processId, exe);
    // RunProgramWithInput deletes its file after this returns, which needs this handle closed, as
    // it does not share deletion.
    input.reset();
    output.Close();
    errors.Close();
    if (!created) {
        run.output = "cannot start " + exe;
        return run;
    }
    if (::WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process.get(), &exitCode);
        // Large codes turn negative: 0xC0000005 becomes -1073741819.
        run.exitCode = int(exitCode);
    } else {
        ::TerminateProcess(process.get(), 9);
        ::WaitForSingleObject(process.get(), 2000);
    }
    // Also reached after a kill, so a run that timed out still reports what it wrote.
    run.output = output.Read();
    run.errors = errors.Read();
    return run;
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::string& arguments, bool mergeErrors,
                   DWORD timeoutMs) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // Reading NUL gives end of file at once, so a child that reads its input does not wait for
    // ever.
    xodvnt::UniqueFileHandle nul(::CreateFileA("NUL", GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                               OPEN_EXISTING, 0, nullptr));
    return RunWithInputHandle(program, arguments, std::move(nul), mergeErrors, timeoutMs);
}

ToolRun RunProgramWithInput(const std::string& program, const std::string& arguments,
                            const std::string& input, DWORD timeoutMs, bool mergeErrors) {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    ::GetTempPathA(sizeof(folder), folder);
    ::GetTempFileNameA(folder, "xoi", 0, path);
    {
        // This handle shares nothing, so the block has to close it before the file can be opened
        // again for the child.
        const xodvnt::UniqueFileHandle file(::CreateFileA(path, GENERIC_WRITE, 0, nullptr,
                                                          CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(file.get(), input.data(), DWORD(input.size()), &written, nullptr);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    xodvnt::UniqueFileHandle in(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, &inherit,
                                              OPEN_EXISTING, 0, nullptr));
    ToolRun run = RunWithInputHandle(program, arguments, std::move(in), mergeErrors, timeoutMs);
    ::DeleteFileA(path);
    return run;
}

}  // namespace xotest
