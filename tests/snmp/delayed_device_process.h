// slow_device.exe (a DelayedDevice) as a child process for one test: ready
// once it printed its address; Finish() ends it and reads what it saw.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "unique_resource.h"

namespace xotest {

class DelayedDeviceProcess {
public:
    static constexpr int kSilent = -1;

    // Throws when the device does not start or does not print its address
    // within 10 seconds.
    DelayedDeviceProcess(const std::string& password, const std::string& scheme, int delayMs);
    ~DelayedDeviceProcess();
    DelayedDeviceProcess(const DelayedDeviceProcess&) = delete;
    DelayedDeviceProcess& operator=(const DelayedDeviceProcess&) = delete;

    const std::string& address() const { return address_; }

    struct Seen {
        std::size_t requests = 0;
        std::vector<std::pair<std::string, std::string>> sets;  // OID, bytes (outside the password objects)
        std::map<std::string, std::string> strings;             // OID, bytes held at the end
    };
    // Ends the device (its standard input closes) and returns its report;
    // throws when it does not end within 5 seconds or reports nothing.
    Seen Finish();

private:
    std::string ReadAll(DWORD timeoutMs);

    xodvnt::UniqueHandle process_;
    xodvnt::UniqueHandle input_;   // our end of its standard input
    xodvnt::UniqueHandle output_;  // our end of its standard output
    std::string address_;
};

}  // namespace xotest
