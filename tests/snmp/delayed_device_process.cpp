#include "delayed_device_process.h"

#include <sstream>
#include <stdexcept>

#include "host_library.h"

namespace xotest {
namespace {

bool CreatePipePair(xodvnt::UniqueHandle& readEnd, xodvnt::UniqueHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
    readEnd.reset(read);
    writeEnd.reset(write);
    return true;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace

DelayedDeviceProcess::DelayedDeviceProcess(const std::string& password, const std::string& scheme, int delayMs) {
    xodvnt::UniqueHandle childIn, childOut;
    if (!CreatePipePair(childIn, input_) || !CreatePipePair(output_, childOut)) {
        throw std::runtime_error("slow_device: cannot create pipes");
    }
    ::SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    const std::string exe = ProgramFolder() + "slow_device.exe";
    std::string command = "\"" + exe + "\" " + password + " " + scheme + " " +
                          (delayMs == kSilent ? std::string("silent") : std::to_string(delayMs));
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.get();
    startup.hStdOutput = childOut.get();
    startup.hStdError = childOut.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
        throw std::runtime_error("slow_device: cannot start " + exe);
    }
    const xodvnt::UniqueHandle thread(info.hThread);
    process_.reset(info.hProcess);
    childIn.reset();
    childOut.reset();

    std::string seen;
    // A generous limit for a Wine program's start on a loaded machine.
    const ULONGLONG deadline = ::GetTickCount64() + 45000;
    while (seen.find('\n') == std::string::npos && ::GetTickCount64() < deadline) {
        DWORD available = 0;
        if (!::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            if (::WaitForSingleObject(process_.get(), 5) == WAIT_OBJECT_0) break;
            continue;
        }
        char buffer[256];
        DWORD count = 0;
        if (!::ReadFile(output_.get(), buffer, sizeof(buffer) < available ? sizeof(buffer) : available, &count,
                        nullptr)) {
            break;
        }
        seen.append(buffer, count);
    }
    const std::size_t at = seen.find("agent ");
    const std::size_t end = seen.find_first_of("\r\n", at);
    if (at == std::string::npos || end == std::string::npos) {
        ::TerminateProcess(process_.get(), 9);
        throw std::runtime_error("slow_device did not name its agent within 45 s, or ended: " + seen);
    }
    address_ = seen.substr(at + 6, end - at - 6);
}

DelayedDeviceProcess::~DelayedDeviceProcess() {
    if (!process_) return;
    input_.reset();
    if (::WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) ::TerminateProcess(process_.get(), 9);
}

// Reads its standard output until it ends, for at most `timeoutMs`.
std::string DelayedDeviceProcess::ReadAll(DWORD timeoutMs) {
    std::string all;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // it ended
        if (available == 0) {
            if (::GetTickCount64() > deadline) break;
            ::Sleep(5);
            continue;
        }
        char buffer[512];
        DWORD count = 0;
        if (!::ReadFile(output_.get(), buffer, sizeof(buffer), &count, nullptr) || count == 0) break;
        all.append(buffer, count);
    }
    return all;
}

DelayedDeviceProcess::Seen DelayedDeviceProcess::Finish() {
    input_.reset();
    const std::string report = ReadAll(5000);
    if (::WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_.get(), 9);
        throw std::runtime_error("slow_device did not end: " + report);
    }
    process_.reset();
    Seen seen;
    bool counted = false;
    std::istringstream lines(report);
    for (std::string word; lines >> word;) {
        if (word == "requests") {
            lines >> seen.requests;
            counted = true;
        } else if (word == "set" || word == "string") {
            std::string oid, hex;
            lines >> oid >> hex;
            if (word == "set") {
                seen.sets.emplace_back(oid, Unhex(hex));
            } else {
                seen.strings[oid] = Unhex(hex);
            }
        }
    }
    if (!counted) throw std::runtime_error("slow_device reported nothing: " + report);
    return seen;
}

}  // namespace xotest
