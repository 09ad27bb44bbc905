#include "interrupt.h"

#include <atomic>
#include <cstring>

#include "host_command.h"

namespace xohost {
namespace {

std::atomic<bool> g_interrupted{false};
// Written by the command's thread, read by the handler's.
std::atomic<bool> g_endAtOnce{false};
std::atomic<HANDLE> g_console{nullptr};
std::atomic<DWORD> g_consoleMode{0};
std::atomic<const char*> g_line{""};

// Straight to the handle: the C run-time's buffers belong to the main thread.
[[noreturn]] void EndNow() {
    HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (HANDLE console = g_console.load()) {
        ::SetConsoleMode(console, g_consoleMode.load());
        ::WriteFile(errors, "\n", 1, &written, nullptr);  // after the prompt
    }
    const char* line = g_line.load();
    ::WriteFile(errors, line, DWORD(std::strlen(line)), &written, nullptr);
    ::ExitProcess(kExitInterrupted);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = true;
    if (g_endAtOnce) EndNow();
    return TRUE;
}

}  // namespace

void InstallInterruptHandler() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return g_interrupted.load(); }

EndAtOnceOnInterrupt::EndAtOnceOnInterrupt(const char* line, HANDLE console, DWORD mode) {
    g_line = line;
    g_console = console;
    g_consoleMode = mode;
    g_endAtOnce = true;
    if (g_interrupted) EndNow();
}

EndAtOnceOnInterrupt::~EndAtOnceOnInterrupt() {
    g_endAtOnce = false;
    g_console = nullptr;
}

}  // namespace xohost
