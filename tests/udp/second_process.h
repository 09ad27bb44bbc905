// udp_second_process.exe (beside the test program) started for one test,
// with named events to step it; killed if it is still running at the end.
#pragma once

#include <windows.h>

#include <string>

#include "host_library.h"
#include "unique_resource.h"

namespace udptest {

// How long a step of the second process may take: its start under Wine
// comes first, and on a loaded machine that alone takes seconds. Generous,
// and only ever reached by a failure.
constexpr DWORD kStepLimitMs = 40000;

// A named event of this test process, not signalled, unique per name.
class NamedEvent {
public:
    explicit NamedEvent(const std::string& role)
        : name_("xo-udp-test-" + role + "-" + std::to_string(::GetCurrentProcessId())),
          handle_(::CreateEventA(nullptr, TRUE, FALSE, name_.c_str())) {}
    const std::string& name() const { return name_; }
    bool Wait(DWORD timeoutMs) const {
        return ::WaitForSingleObject(handle_.get(), timeoutMs) == WAIT_OBJECT_0;
    }
    void Set() const { ::SetEvent(handle_.get()); }

private:
    std::string name_;
    xodvnt::UniqueHandle handle_;
};

class SecondProcess {
public:
    explicit SecondProcess(const std::string& arguments) {
        std::string command =
            "\"" + xotest::ProgramFolder() + "udp_second_process.exe\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info)) {
            const xodvnt::UniqueHandle thread(info.hThread);  // never used
            process_.reset(info.hProcess);
        }
    }
    ~SecondProcess() {
        if (!process_) return;
        if (::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.get(), 99);
        }
    }

    bool started() const { return bool(process_); }
    // Its exit code, or -1 when it did not end within the limit.
    int Wait(DWORD timeoutMs) const {
        if (!process_ || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return int(code);
    }

private:
    xodvnt::UniqueHandle process_;
};

}  // namespace udptest
