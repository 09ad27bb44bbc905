// How every command of the host tool speaks to its user: help on standard
// output; usage errors and failures on standard error, each one line that
// names the command, in words a user can act on.
#pragma once

#include <string>
#include <vector>

#include "host_command.h"

namespace xohost {

// One line of a command's results on standard output, printf-style (the
// line end included), written at once and flushed, so that it never mixes
// with another program's lines on the same terminal or file.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "usage: xodvnt-host <name> <usage>", the summary and the options, on
// standard output.
void PrintCommandHelp(const HostCommand& command);

// "xodvnt-host <name>: <what>" and the command's usage line on standard
// error; returns kExitUsage.
int UsageError(const HostCommand& command, const std::string& what);

// "xodvnt-host <name>: <what>" on standard error; returns kExitFailed.
int Failure(const HostCommand& command, const std::string& what);

// printf-style text into a string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The usage error for an argument a command does not take; options that
// belong before the command say so.
int UnexpectedArgument(const HostCommand& command, const std::string& argument);

// The usage error for an option given a second time (each takes one value;
// `given` collects the options seen so far), or 0 the first time.
int RefuseRepeated(const HostCommand& command, const std::string& option,
                   std::vector<std::string>& given);

// False once a line could not be written to standard output: its reader is
// gone (a pipe closed by `head`, say), and a command that prints as it goes
// ends rather than run on for no one.
bool OutputWritable();

// The usage error for a number option out of range or not a number.
int BadNumber(const HostCommand& command, const std::string& what, const std::string& value,
              long low, long high);

}  // namespace xohost
