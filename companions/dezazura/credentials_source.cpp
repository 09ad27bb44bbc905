#include "credentials_source.h"

#include <windows.h>

#include "unique_resource.h"

namespace dezazura {

std::string CredentialsPath(const void* inModule, bool& named) {
    char value[MAX_PATH + 1];
    const DWORD length = ::GetEnvironmentVariableA("DEZAZURA_CREDENTIALS", value, sizeof(value));
    named = length > 0;
    if (length > 0 && length < sizeof(value)) return std::string(value, length);
    if (length >= sizeof(value)) return std::string();  // too long to be a path: unusable
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<const char*>(inModule), &module)) {
        return std::string();
    }
    char path[MAX_PATH + 1];
    const DWORD got = ::GetModuleFileNameA(module, path, sizeof(path));
    if (got == 0 || got >= sizeof(path)) return std::string();
    std::string folder(path, got);
    const std::size_t slash = folder.find_last_of("\\/");
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    return folder + "DeZaZURA.credentials.ini";
}

CredentialsState ReadCredentials(const std::string& path, bool named, std::vector<CredentialsFault>& faults) {
    CredentialsState state;
    faults.clear();
    if (path.empty()) {
        faults.push_back({0, "no usable path for the credentials file"});
        state.kind = CredentialsState::Kind::kUnusable;
        return state;
    }
    xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (!named && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return state;
        faults.push_back({0, "the file cannot be opened (Windows error " + std::to_string(error) + ")"});
        state.kind = CredentialsState::Kind::kUnusable;
        return state;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(kMaxCredentialsFile)) {
        faults.push_back({0, "the file is larger than " + std::to_string(kMaxCredentialsFile / 1024) + " KiB"});
        state.kind = CredentialsState::Kind::kUnusable;
        return state;
    }
    std::string text(std::size_t(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() && (!::ReadFile(file.get(), &text[0], DWORD(text.size()), &read, nullptr) || read != text.size())) {
        faults.push_back({0, "the file cannot be read"});
        state.kind = CredentialsState::Kind::kUnusable;
        return state;
    }
    auto parsed = std::make_shared<Credentials>();
    if (!ParseCredentials(text, *parsed, faults)) {
        state.kind = CredentialsState::Kind::kUnusable;
        return state;
    }
    state.kind = CredentialsState::Kind::kUsable;
    state.credentials = std::move(parsed);
    return state;
}

}  // namespace dezazura
