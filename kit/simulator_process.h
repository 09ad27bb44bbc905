// The device simulator (bin\devsim.exe) as a child process for one test:
// started with the given options, ready once it printed "ready", stopped by
// closing its standard input when the owner goes.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"

namespace xotest {

class SimulatorProcess {
public:
    // Throws when the simulator does not start or does not get ready within
    // 10 seconds; the message holds what it wrote.
    explicit SimulatorProcess(const std::string& options);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Asks it to end and waits up to `timeoutMs`; returns its exit code, or
    // -1 when it had to be killed.
    int Stop(DWORD timeoutMs = 3000);
    // What it wrote to standard output after "ready" (read on Stop).
    const std::string& output() const { return output_; }
    // What it wrote before "ready" (the sides' start-up lines, such as the
    // addresses they listen on).
    const std::string& banner() const { return banner_; }

private:
    void DrainOutput();

    xodvnt::UniqueHandle process_;
    xodvnt::UniqueHandle input_;        // our end of its standard input
    xodvnt::UniqueHandle output_pipe_;  // our end of its standard output
    std::string output_;
    std::string banner_;
};

// The port from the simulator's "tcp 127.0.0.1:PORT" start-up line, or 0.
int TcpPort(const SimulatorProcess& sim);

}  // namespace xotest
