#include "output_sinks.h"

#include "file_lock_name.h"

namespace xodbgout {
namespace {

// How long a write waits for another process's write to the same file.
// Past it the block is written all the same: a slow or hung writer elsewhere
// must not stop the host. After one such time-out, writes only try the lock
// until it is free again, so that a hung writer costs one wait, not one per line.
constexpr DWORD kFileLockWaitMs = 2000;

std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof(buffer), buffer, nullptr);
    if (length == 0 || length >= sizeof(buffer)) return path;
    return std::string(buffer, length);
}

}  // namespace

void OutputSinks::Open(const OutputConfig& config, std::string& failure) {
    Close();
    debugger_ = config.debugger;
    standardError_ = config.standardError;
    if (config.filePath.empty()) return;
    // Append-only access makes every write land at the end of the file as one
    // piece, also when other processes append to it at the same time.
    file_.reset(::CreateFileA(config.filePath.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) {
        failure = "cannot open XODBGOUT_FILE[" + config.filePath + "] Error[" +
                  std::to_string(::GetLastError()) + "]";
        return;
    }
    // Without the mutex, writes still go out; they are then only as safe as
    // the file system's appends.
    fileLock_.reset(
        ::CreateMutexA(nullptr, FALSE, FileLockName(FullPath(config.filePath)).c_str()));
}

void OutputSinks::AppendToFile(const std::string& block) {
    const DWORD wait =
        fileLock_ ? ::WaitForSingleObject(fileLock_.get(), fileLockTimedOut_ ? 0 : kFileLockWaitMs)
                  : WAIT_FAILED;
    const bool held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (wait == WAIT_TIMEOUT) fileLockTimedOut_ = true;
    if (held) fileLockTimedOut_ = false;
    DWORD written = 0;
    ::WriteFile(file_.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
    if (held) ::ReleaseMutex(fileLock_.get());
}

void OutputSinks::WriteToFile(const std::string& block) {
    if (!block.empty() && file_) AppendToFile(block);
}

void OutputSinks::Write(const std::string& block) {
    if (block.empty()) return;
    const DWORD size = static_cast<DWORD>(block.size());
    DWORD written = 0;
    if (file_) AppendToFile(block);
    if (standardError_) {
        // Looked up per write: the host may redirect its standard error.
        const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
        if (error != nullptr && error != INVALID_HANDLE_VALUE) {
            ::WriteFile(error, block.data(), size, &written, nullptr);
        }
    }
    if (DebuggerOn()) ::OutputDebugStringA(block.c_str());
}

void OutputSinks::Close() {
    fileLock_.reset();
    fileLockTimedOut_ = false;
    file_.reset();
    debugger_ = DebuggerOutput::kNever;
    standardError_ = false;
}

}  // namespace xodbgout
