#include "trace_page_file.h"

namespace xohost {
namespace {

bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileInformationByHandle(file, &info) != 0;
}

}  // namespace

bool IsSameFile(HANDLE file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION mine{};
    if (!IdentityOf(file, mine)) return false;
    // No access asked, every sharing allowed: the log's writers, and a page
    // a browser holds open, are not disturbed. A folder opens too, and is
    // never the log.
    xodvnt::UniqueFileHandle other(::CreateFileA(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION theirs{};
    if (!other || !IdentityOf(other.get(), theirs)) return false;
    return mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == theirs.nFileIndexHigh &&
           mine.nFileIndexLow == theirs.nFileIndexLow;
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
    file_.reset();
    if (!committed_ && !temporary_.empty()) ::DeleteFileA(temporary_.c_str());
}

bool ReplacingFile::Create() {
    // Beside the target, so that the move stays on its volume; CREATE_NEW,
    // so that the name is never an existing file, the log least of all.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = target_ + ".partial-" + std::to_string(::GetCurrentProcessId()) +
                                 "-" + std::to_string(attempt);
        file_.reset(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_) {
            temporary_ = name;
            return true;
        }
        error_ = ::GetLastError();
        if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    while (error_ == 0 && size > 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!::WriteFile(file_.get(), data, piece, &written, nullptr) || written == 0) {
            error_ = ::GetLastError() != 0 ? ::GetLastError() : ERROR_WRITE_FAULT;
            return;
        }
        data += written;
        size -= written;
    }
}

bool ReplacingFile::Commit(HANDLE keep) {
    if (error_ != 0 || !file_) return false;
    if (!::FlushFileBuffers(file_.get())) {
        error_ = ::GetLastError();
        return false;
    }
    file_.reset();
    // The target is looked at once more right before the move: a link to
    // the log made while the page was written must not lose the log either.
    if (IsSameFile(keep, target_)) {
        error_ = ERROR_ALREADY_EXISTS;
        return false;
    }
    if (!::MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error_ = ::GetLastError();
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace xohost
