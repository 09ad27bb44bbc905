/*
 * Starts devsim with pipes on its standard streams, waits for its "ready" line and later ends it
 * by closing its input. The constructor moves passwords from the options into files, launches the
 * child and splits what it reads into the banner before "ready" and the output after it. The
 * output pipe is read only there and in Stop, which collects the rest. The process handle doubles
 * as the running mark: once Stop has emptied it, further calls, the destructor's included, do
 * nothing.
 */
#include "simulator_process.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "host_library.h"
#include "host_tool_run.h"

namespace xotest {
namespace {

bool CreatePipePair(xodvnt::UniqueHandle& readEnd, xodvnt::UniqueHandle& writeEnd,
                    SECURITY_ATTRIBUTES& inherit) {
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
    readEnd.reset(read);
    writeEnd.reset(write);
    return true;
}

// The files that carry device passwords to devsim, gone once it has read
// them (or failed to start).
struct PasswordFiles {
    std::vector<std::string> paths;
    PasswordFiles() = default;
    PasswordFiles(const PasswordFiles&) = delete;
    PasswordFiles& operator=(const PasswordFiles&) = delete;
    ~PasswordFiles() {
        for (const std::string& path : paths) ::DeleteFileA(path.c_str());
    }
};

// `options` with each "password=<text>" word made "passwordfile=<file>", the
// text written to a file of this process's own in the program folder.
std::string MovePasswordsToFiles(const std::string& options, PasswordFiles& files) {
    // The process id in the file name separates test programs running at once; this counter
    // separates simulators within one, even on different threads.
    static std::atomic<unsigned> serial{0};
    constexpr char kWord[] = "password=";
    constexpr std::size_t kWordLength = sizeof(kWord) - 1;
    std::string result;
    std::size_t at = 0;
    while (at < options.size()) {
        std::size_t end = options.find(' ', at);
        if (end == std::string::npos) end = options.size();
        const std::string word = options.substr(at, end - at);
        // Only the start of a word counts, so "passwordfile=x" passes through unchanged. As words
        // end at a space, a password cannot contain one.
        if (word.compare(0, kWordLength, kWord) == 0) {
            const std::string path = ProgramFolder() + "devsim-password-" + std::to_string(::GetCurrentProcessId()) +
                                     "-" + std::to_string(serial++) + ".txt";
            // Recorded before the file is created, so that a failed write, which throws, still
            // gets it deleted.
            files.paths.push_back(path);
            const std::string line = word.substr(kWordLength) + "\n";
            xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                        FILE_ATTRIBUTE_TEMPORARY, nullptr));
            DWORD written = 0;
            if (!file || !::WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr) ||
                written != line.size()) {
                throw std::runtime_error("devsim: cannot write the device password file " + path);
            }
            // Quoted because the program folder may contain spaces.
            result += "\"passwordfile=" + path + "\"";
        } else {
            result += word;
        }
        if (end < options.size()) result += ' ';
        at = end + 1;
    }
    return result;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::string& givenOptions) {
    // Lives until the constructor returns or throws, so the files are still there while devsim
    // starts.
    PasswordFiles passwordFiles;
    const std::string options = MovePasswordsToFiles(givenOptions, passwordFiles);
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    xodvnt::UniqueHandle childIn, childOut;
    // Both ends of each pipe start out inheritable; the flag is then cleared on ours. If devsim
    // inherited the write end of its own input, closing ours in Stop would not give it end of
    // file.
    if (!CreatePipePair(childIn, input_, inherit) ||
        !CreatePipePair(output_pipe_, childOut, inherit)) {
        throw std::runtime_error("devsim: cannot create pipes");
    }
    ::SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_pipe_.get(), HANDLE_FLAG_INHERIT, 0);

    std::string exe;
    DWORD processId = 0;
    const bool created = StartProgram("devsim.exe", options,
                                      ChildHandles{childIn.get(), childOut.get(), childOut.get()},
                                      process_, processId, exe);
    // While we held a copy of the child's write end, the output pipe would not break when devsim
    // exits.
    childIn.reset();
    childOut.reset();
    if (!created) throw std::runtime_error("devsim: cannot start " + exe);

    // Read until "ready\n", for at most 45 s: a generous limit for a Wine
    // program's start on a loaded machine.
    std::string seen;
    const ULONGLONG deadline = ::GetTickCount64() + 45000;
    while (seen.find("ready\n") == std::string::npos && seen.find("ready\r\n") == std::string::npos) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on an empty pipe, so the exit and deadline
        // checks below get their turn.
        if (!::PeekNamedPipe(output_pipe_.get(), nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0 ||
                ::GetTickCount64() > deadline) {
                break;
            }
            ::Sleep(5);
            continue;
        }
        char buffer[256];
        DWORD count = 0;
        if (!::ReadFile(output_pipe_.get(), buffer,
                        sizeof(buffer) < available ? sizeof(buffer) : available, &count, nullptr)) {
            break;
        }
        seen.append(buffer, count);
    }
    const std::size_t ready = seen.find("ready");
    if (ready == std::string::npos) {
        // A constructor that throws does not run the destructor, so the child has to be ended
        // here.
        Stop(500);
        throw std::runtime_error("devsim " + options + " did not say ready within 45 s, or ended: " + seen);
    }
    // For example, "up\r\nready\r\nmore" gives the banner "up\r\n" and the output "more".
    banner_ = seen.substr(0, ready);
    output_ = seen.substr(seen.find('\n', ready) + 1);
}

SimulatorProcess::~SimulatorProcess() { Stop(); }

int TcpPort(const SimulatorProcess& sim) {
    const std::string& banner = sim.banner();
    const std::size_t at = banner.find("tcp 127.0.0.1:");
    if (at == std::string::npos) return 0;
    // 14 is the length of the prefix searched for; atoi stops at the first character that is not a
    // digit.
    return std::atoi(banner.c_str() + at + 14);
}

void SimulatorProcess::DrainOutput() {
    if (!output_pipe_) return;
    DWORD available = 0;
    while (::PeekNamedPipe(output_pipe_.get(), nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        char buffer[512];
        DWORD count = 0;
        if (!::ReadFile(output_pipe_.get(), buffer, sizeof(buffer), &count, nullptr) || count == 0) {
            break;
        }
        output_.append(buffer, count);
    }
}

int SimulatorProcess::Stop(DWORD timeoutMs) {
    // A repeated call gives -1 even if the first one returned a real exit code.
    if (!process_) return -1;
    input_.reset();
    int code = -1;
    if (::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process_.get(), &exitCode);
        code = int(exitCode);
    } else {
        ::TerminateProcess(process_.get(), 9);
        ::WaitForSingleObject(process_.get(), 2000);
    }
    // The pipe keeps what an ended process wrote, so its last lines can still be read, but only
    // before our end is closed.
    DrainOutput();
    process_.reset();
    output_pipe_.reset();
    return code;
}

}  // namespace xotest
