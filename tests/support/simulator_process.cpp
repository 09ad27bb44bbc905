#include "simulator_process.h"

#include <stdexcept>

#include "host_library.h"

namespace xotest {

SimulatorProcess::SimulatorProcess(const std::string& options) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!::CreatePipe(&childIn, &input_, &inherit, 0) ||
        !::CreatePipe(&output_pipe_, &childOut, &inherit, 0)) {
        throw std::runtime_error("devsim: cannot create pipes");
    }
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_pipe_, HANDLE_FLAG_INHERIT, 0);

    const std::string exe = ProgramFolder() + "..\\bin\\devsim.exe";
    std::string command = "\"" + exe + "\" " + options;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childOut;
    PROCESS_INFORMATION info{};
    const BOOL created = ::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &info);
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
    if (!created) throw std::runtime_error("devsim: cannot start " + exe);
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;

    // Read until "ready\n", for at most 10 s.
    std::string seen;
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    while (seen.find("ready\n") == std::string::npos && seen.find("ready\r\n") == std::string::npos) {
        DWORD available = 0;
        if (!::PeekNamedPipe(output_pipe_, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            if (::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 || ::GetTickCount64() > deadline) break;
            ::Sleep(5);
            continue;
        }
        char buffer[256];
        DWORD count = 0;
        if (!::ReadFile(output_pipe_, buffer, sizeof(buffer) < available ? sizeof(buffer) : available,
                        &count, nullptr)) {
            break;
        }
        seen.append(buffer, count);
    }
    const std::size_t ready = seen.find("ready");
    if (ready == std::string::npos) {
        Stop(500);
        throw std::runtime_error("devsim " + options + " did not get ready: " + seen);
    }
    banner_ = seen.substr(0, ready);
    output_ = seen.substr(seen.find('\n', ready) + 1);
}

SimulatorProcess::~SimulatorProcess() { Stop(); }

void SimulatorProcess::DrainOutput() {
    if (output_pipe_ == nullptr) return;
    DWORD available = 0;
    while (::PeekNamedPipe(output_pipe_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[512];
        DWORD count = 0;
        if (!::ReadFile(output_pipe_, buffer, sizeof(buffer), &count, nullptr) || count == 0) break;
        output_.append(buffer, count);
    }
}

int SimulatorProcess::Stop(DWORD timeoutMs) {
    if (process_ == nullptr) return -1;
    if (input_ != nullptr) {
        ::CloseHandle(input_);
        input_ = nullptr;
    }
    int code = -1;
    if (::WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process_, &exitCode);
        code = int(exitCode);
    } else {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, 2000);
    }
    DrainOutput();
    ::CloseHandle(process_);
    process_ = nullptr;
    if (output_pipe_ != nullptr) {
        ::CloseHandle(output_pipe_);
        output_pipe_ = nullptr;
    }
    return code;
}

}  // namespace xotest
