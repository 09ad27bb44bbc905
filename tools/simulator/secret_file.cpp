#include "secret_file.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

// Wiped however the read ends.
struct SecretBuffer {
    std::vector<char> bytes;
    ~SecretBuffer() {
        if (!bytes.empty()) ::SecureZeroMemory(bytes.data(), bytes.size());
    }
};

// Reads `path` (named `option` in errors) and fills `lines` with exactly
// `count` lines (non-empty unless `emptyTaken`), or says why not and leaves
// `lines` empty.
bool ReadSecretLines(const std::string& option, const std::string& path, std::size_t count, bool emptyTaken,
                     const char* holds, std::vector<std::string>& lines, std::string& error) {
    xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = option + " cannot open " + path + " (" + xohost::SystemErrorText(::GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(kMaxPassphraseFile)) {
        error = option + " " + path + " is larger than " + std::to_string(kMaxPassphraseFile) + " bytes";
        return false;
    }
    SecretBuffer buffer;
    buffer.bytes.resize(std::size_t(size.QuadPart));
    DWORD got = 0;
    if (!buffer.bytes.empty() &&
        (!::ReadFile(file.get(), buffer.bytes.data(), DWORD(buffer.bytes.size()), &got, nullptr) ||
         got != buffer.bytes.size())) {
        error = option + " cannot read " + path;
        return false;
    }
    // Lines, each without its end; a last line without an end counts too.
    std::vector<std::pair<std::size_t, std::size_t>> found;  // start, length
    std::size_t start = 0;
    const std::size_t total = buffer.bytes.size();
    for (std::size_t i = 0; i <= total; ++i) {
        if (i < total && buffer.bytes[i] != '\n') continue;
        if (i == total && start == total) break;
        std::size_t end = i;
        if (end > start && buffer.bytes[end - 1] == '\r') --end;
        found.emplace_back(start, end - start);
        start = i + 1;
    }
    bool valid = found.size() == count;
    for (const auto& line : found) valid = valid && (emptyTaken || line.second > 0);
    if (!valid) {
        error = option + " " + path + " must hold " + holds;
        return false;
    }
    lines.clear();
    lines.reserve(found.size());  // no copy left behind by a reallocation
    for (const auto& line : found) lines.emplace_back(buffer.bytes.data() + line.first, line.second);
    return true;
}

void Wipe(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (!line.empty()) ::SecureZeroMemory(&line[0], line.size());
    }
}

}  // namespace

bool ReadPassphraseFile(const std::string& path, std::string& authPass, std::string& privPass, std::string& error) {
    std::vector<std::string> lines;
    if (!ReadSecretLines("passfile=", path, 2, false,
                         "two lines: the auth passphrase, then the privacy passphrase", lines, error)) {
        return false;
    }
    authPass.assign(lines[0]);
    privPass.assign(lines[1]);
    Wipe(lines);
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    std::vector<std::string> lines;
    if (!ReadSecretLines("passwordfile=", path, 1, true, "one line: the device's password", lines, error)) {
        return false;
    }
    password.assign(lines[0]);
    Wipe(lines);
    return true;
}

}  // namespace devsim
