// Where `trace --html` writes its page: never over the log it reads, and
// never a half page in place of a file that was there.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"

namespace xohost {

// True when `path` names the file open as `file`, however it is spelt (case,
// a trailing dot, "..", a "\\?\" form, a symbolic or hard link): the two
// agree in volume serial number and file index. False when `path` names no
// file, or `file` cannot be asked.
bool IsSameFile(HANDLE file, const std::string& path);

// A page written to a new file beside its target and moved over the target
// only by Commit, once whole; dropped otherwise, the target left as it was.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();  // deletes the new file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the new file; false with the Windows error in error().
    bool Create();
    // Appends; after the first failure, nothing more is written.
    void Write(const char* data, std::size_t size);
    // Closes the new file and moves it over the target, unless the target
    // has become the file open as `keep` in the meantime. False, with the
    // Windows error in error() (ERROR_ALREADY_EXISTS for `keep`), when the
    // page is not in place; the target is then as it was.
    bool Commit(HANDLE keep);
    DWORD error() const { return error_; }

private:
    std::string target_;
    std::string temporary_;
    xodvnt::UniqueFileHandle file_;
    DWORD error_ = 0;
    bool committed_ = false;
};

}  // namespace xohost
