// The system's own words for an error code of Windows or Windows Sockets,
// for the tools' failure lines: a number alone tells a user nothing.
#pragma once

#include <windows.h>

#include <string>

namespace xohost {

// "<the system's message>, error <code>", the message as FormatMessageA
// gives it without its line end or final period; "error <code>" alone when
// the system has no text for the code. Callers put it in parentheses.
std::string SystemErrorText(DWORD code);

}  // namespace xohost
