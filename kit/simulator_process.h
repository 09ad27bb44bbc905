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
    // 45 seconds; the message holds what it wrote. devsim takes a device's
    // password only from a file: each "password=<text>" word of `options`
    // is written to a file of this process's own and given as
    // "passwordfile=<file>", and the file is deleted once devsim is ready
    // (or has failed), so the password is never on devsim's command line.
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
