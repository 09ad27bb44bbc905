#include "passphrase_file.h"

#include <windows.h>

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

}  // namespace

bool ReadPassphraseFile(const std::string& path, std::string& authPass, std::string& privPass, std::string& error) {
    xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = "passfile= cannot open " + path + " (" + xohost::SystemErrorText(::GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(kMaxPassphraseFile)) {
        error = "passfile= " + path + " is larger than " + std::to_string(kMaxPassphraseFile) + " bytes";
        return false;
    }
    SecretBuffer buffer;
    buffer.bytes.resize(std::size_t(size.QuadPart));
    DWORD got = 0;
    if (!buffer.bytes.empty() &&
        (!::ReadFile(file.get(), buffer.bytes.data(), DWORD(buffer.bytes.size()), &got, nullptr) ||
         got != buffer.bytes.size())) {
        error = "passfile= cannot read " + path;
        return false;
    }
    // Lines, each without its end; a last line without an end counts too.
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // start, length
    std::size_t start = 0;
    const std::size_t total = buffer.bytes.size();
    for (std::size_t i = 0; i <= total; ++i) {
        if (i < total && buffer.bytes[i] != '\n') continue;
        if (i == total && start == total) break;
        std::size_t end = i;
        if (end > start && buffer.bytes[end - 1] == '\r') --end;
        lines.emplace_back(start, end - start);
        start = i + 1;
    }
    if (lines.size() != 2 || lines[0].second == 0 || lines[1].second == 0) {
        error = "passfile= " + path + " must hold two lines: the auth passphrase, then the privacy passphrase";
        return false;
    }
    authPass.assign(buffer.bytes.data() + lines[0].first, lines[0].second);
    privPass.assign(buffer.bytes.data() + lines[1].first, lines[1].second);
    return true;
}

}  // namespace devsim
