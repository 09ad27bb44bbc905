// The host tool's device command (bin\xodvnt-host.exe device ...) against
// the device simulator: what a person trying the library by hand sees.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "host_library.h"
#include "simulator_process.h"

using xotest::SimulatorProcess;

namespace {

struct ToolRun {
    int exitCode;
    std::string output;  // standard output and error, without carriage returns
};

// Runs bin\xodvnt-host.exe with `arguments`, for at most 20 seconds.
ToolRun RunHostTool(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {-1, "no pipe"};
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const std::string exe = xotest::ProgramFolder() + "..\\bin\\xodvnt-host.exe";
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    const BOOL created = ::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &info);
    ::CloseHandle(writeEnd);
    if (!created) {
        ::CloseHandle(readEnd);
        return {-1, "cannot start " + exe};
    }
    ::CloseHandle(info.hThread);
    ToolRun run{-1, ""};
    const ULONGLONG deadline = ::GetTickCount64() + 20000;
    for (;;) {
        DWORD available = 0;
        if (::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[512];
            DWORD count = 0;
            if (::ReadFile(readEnd, buffer, sizeof(buffer), &count, nullptr)) {
                for (DWORD i = 0; i < count; ++i) {
                    if (buffer[i] != '\r') run.output.push_back(buffer[i]);
                }
            }
            continue;
        }
        if (::WaitForSingleObject(info.hProcess, 10) == WAIT_OBJECT_0) {
            if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
        } else if (::GetTickCount64() > deadline) {
            ::TerminateProcess(info.hProcess, 9);
            break;
        }
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(info.hProcess, &exitCode);
    run.exitCode = int(exitCode);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(readEnd);
    return run;
}

int TcpPort(const SimulatorProcess& sim) {
    const std::size_t at = sim.banner().find("tcp 127.0.0.1:");
    return at == std::string::npos ? 0 : std::atoi(sim.banner().c_str() + at + 14);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HostDeviceCommand, WritesReadsAndClosesAgainstAnEchoingDevice) {
    SimulatorProcess sim("--tcp echo");
    const std::string port = std::to_string(TcpPort(sim));
    const ToolRun run = RunHostTool("device 127.0.0.1 " + port + " --send \"hi there\" --read 8");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "open 127.0.0.1:" + port + " (read size 1024): 1\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "write 8 bytes: 8\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "read 8 bytes: hi there\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "close: ")) << run.output;
}

TEST(HostDeviceCommand, ShowsBytesAndFailures) {
    SimulatorProcess sim("--tcp send-hex 41005C7F close-after 0");
    const std::string port = std::to_string(TcpPort(sim));
    ToolRun run = RunHostTool("device 127.0.0.1 " + port + " --read 10 --wait 300");
    // Four bytes, then the device's end of stream.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "read: -1 (error or the device closed the connection)\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "read 4 bytes: A\\x00\\x5C\\x7F\n")) << run.output;

    sim.Stop();
    run = RunHostTool("device 127.0.0.1 " + port);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "open 127.0.0.1:" + port + " (read size 1024): 0\n")) << run.output;
    EXPECT_EQ(RunHostTool("device 127.0.0.1 notaport").exitCode, 2);
}

}  // namespace
