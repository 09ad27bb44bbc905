#include "simulator_output.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

std::mutex g_lock;
xodvnt::UniqueFileHandle g_file;  // none: standard error

}  // namespace

bool OpenReportFile(const std::string& path, std::string& error) {
    xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = "cannot open " + path + " (" + xohost::SystemErrorText(::GetLastError()) + ")";
        return false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_file = std::move(file);
    return true;
}

void Say(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (length < 0) return;
    if (length > int(sizeof(line)) - 2) length = int(sizeof(line)) - 2;  // cut, still one line
    if (length == 0 || line[length - 1] != '\n') line[length++] = '\n';
    std::lock_guard<std::mutex> hold(g_lock);
    const HANDLE to = g_file ? g_file.get() : ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    ::WriteFile(to, line, DWORD(length), &written, nullptr);
}

}  // namespace devsim
