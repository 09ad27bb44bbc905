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

// Straight to the handle: the C run-time's buffers belong to the main thread.
[[noreturn]] void EndNow() {
    if (HANDLE console = g_console.load()) ::SetConsoleMode(console, g_consoleMode.load());
    static const char kLine[] = "\nxodvnt-host: interrupted\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kLine, DWORD(std::strlen(kLine)), &written,
                nullptr);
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

EndAtOnceOnInterrupt::EndAtOnceOnInterrupt(HANDLE console, DWORD mode) {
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
