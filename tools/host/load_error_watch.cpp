/*
 * Finds the load error number of one library call by reading the trace file back. The constructor
 * settles on a file, switching on a temporary one if neither the caller nor the environment names
 * any, and notes its size. LastLoadError() then scans only what was added past that size. The
 * destructor touches the file only when the watch made it.
 */
#include "load_error_watch.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dezazura.h"
#include "trace_settings.h"
#include "unique_resource.h"

namespace xohost {
namespace {

// A line of the call's trace is far shorter; a longer one is not ours.
constexpr std::size_t kMaxLine = 8192;
constexpr char kLoadError[] = "Snmp Load Error[";

// A file that does not exist yet counts as 0 bytes, so reading starts at its beginning.
unsigned long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string Environment(const char* name) {
    char value[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof(value));
    // When the buffer is too small, the call returns the size it needs, which the second test
    // turns into an empty result like that of an unset variable.
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// The number of a "Snmp Load Error[N]" line written by process `marker`
// ("[pid/" of the line's head), or false.
bool ReadLoadError(const std::string& line, const std::string& marker, int32_t& result) {
    const std::size_t head = line.find(marker);
    const std::size_t at = line.find(kLoadError);
    // The marker must stand before the error text, so a line that merely quotes it later does not
    // count.
    if (head == std::string::npos || at == std::string::npos || head > at) return false;
    // sizeof counts the terminator, hence the "- 1". For "Snmp Load Error[-7]" this points at
    // "-7", and strtol must stop exactly on the bracket.
    const char* digits = line.c_str() + at + sizeof(kLoadError) - 1;
    char* end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || *end != ']') return false;
    result = static_cast<int32_t>(number);
    return true;
}

}  // namespace

LoadErrorWatch::LoadErrorWatch(const std::string& traceFile) {
    path_ = traceFile.empty() ? Environment("XODBGOUT_FILE") : traceFile;
    if (path_.empty()) {
        const DebugSettingFn setting = LoadedSetting();
        char folder[MAX_PATH];
        const DWORD length = ::GetTempPathA(sizeof(folder), folder);
        // `path_` stays empty on this return, which makes LastLoadError() give false.
        if (setting == nullptr || length == 0 || length >= sizeof(folder)) return;
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof(name), "%sxodvnt-host-%lu-%lu.log", folder,
                      static_cast<unsigned long>(::GetCurrentProcessId()),
                      static_cast<unsigned long>(::GetTickCount()));
        ::DeleteFileA(name);
        if (setting("XODBGOUT_FILE", name) != XODBGOUT_SETTING_CHANGED) return;
        path_ = name;
        // Set only after the setting took effect, so the destructor does not undo a setting that
        // was never made.
        own_ = true;
    }
    start_ = FileSize(path_);
}

LoadErrorWatch::~LoadErrorWatch() {
    if (!own_) return;
    const DebugSettingFn setting = LoadedSetting();
    // The output is turned off before the delete, since a file still open can refuse to be
    // deleted.
    if (setting != nullptr) setting("XODBGOUT_FILE", nullptr);
    ::DeleteFileA(path_.c_str());
}

bool LoadErrorWatch::LastLoadError(int32_t& result) const {
    if (path_.empty()) return false;
    // Sharing for writing is needed because the trace may still have the file open.
    const xodvnt::UniqueFileHandle file(::CreateFileA(
        path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER from;
    from.QuadPart = static_cast<LONGLONG>(start_);
    bool found = false;
    if (::SetFilePointerEx(file.get(), from, nullptr, FILE_BEGIN)) {
        char marker[32];
        // The slash ends the process number, so process 123 does not match lines of process 1234.
        std::snprintf(marker, sizeof(marker), " [%lu/",
                      static_cast<unsigned long>(::GetCurrentProcessId()));
        std::string line;
        bool tooLong = false;
        char buffer[4096];
        DWORD count = 0;
        // `line` outlives each buffer, so a line split between two reads is joined again.
        while (::ReadFile(file.get(), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
            for (DWORD i = 0; i < count; ++i) {
                if (buffer[i] != '\n') {
                    if (line.size() < kMaxLine) {
                        line.push_back(buffer[i]);
                    } else {
                        // The rest of an overlong line is dropped up to its newline, and the line
                        // is then skipped whole.
                        tooLong = true;
                    }
                    continue;
                }
                // A later match overwrites `result`, so the last one wins. Text without a closing
                // newline is not examined.
                if (!tooLong && ReadLoadError(line, marker, result)) found = true;
                line.clear();
                tooLong = false;
            }
        }
    }
    return found;
}

std::string LoadResultWords(int32_t result) {
    // The codes are negative, so the first name is the upper bound, -5, and the second the lower,
    // -12.
    if (result > DZ_LOAD_NO_MEMORY || result < DZ_LOAD_V3_SELF_TEST) return "";
    return dezazura_load_result_text(result);
}

}  // namespace xohost
