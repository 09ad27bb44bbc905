#include "command_report.h"

#include <cstdarg>
#include <cstdio>

namespace xohost {
namespace {

bool g_outputBroken = false;  // written by the command's own thread alone

}  // namespace

bool OutputWritable() { return !g_outputBroken; }

int RefuseRepeated(const HostCommand& command, const std::string& option,
                   std::vector<std::string>& given) {
    for (const std::string& seen : given) {
        if (seen == option) {
            return UsageError(command, option + " is given twice: give it once");
        }
    }
    given.push_back(option);
    return 0;
}

void PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string line(std::size_t(length) + 1, '\0');
        std::vsnprintf(&line[0], line.size(), format, again);
        const std::size_t written = std::fwrite(line.data(), 1, std::size_t(length), stdout);
        if (std::fflush(stdout) != 0 || written != std::size_t(length)) g_outputBroken = true;
    }
    va_end(again);
}

void PrintCommandHelp(const HostCommand& command) {
    std::printf("usage: xodvnt-host %s%s%s\n%s\n", command.name, *command.usage ? " " : "",
                command.usage, command.summary);
    if (command.options != nullptr) std::printf("%s", command.options);
    std::printf("exit codes: 0 done, 1 the operation failed, 2 bad arguments, 130 interrupted\n");
}

int UsageError(const HostCommand& command, const std::string& what) {
    std::fprintf(stderr, "xodvnt-host %s: %s\nusage: xodvnt-host %s%s%s\n", command.name,
                 what.c_str(), command.name, *command.usage ? " " : "", command.usage);
    return kExitUsage;
}

int Failure(const HostCommand& command, const std::string& what) {
    std::fprintf(stderr, "xodvnt-host %s: %s\n", command.name, what.c_str());
    return kExitFailed;
}

std::string Text(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

int UnexpectedArgument(const HostCommand& command, const std::string& argument) {
    if (argument == "--trace" || argument == "--trace-file") {
        return UsageError(command, argument + " goes before the command: xodvnt-host " + argument +
                                       (argument == "--trace" ? "" : " PATH") + " " + command.name +
                                       " ...");
    }
    return UsageError(command, "unexpected argument " + argument);
}

int BadNumber(const HostCommand& command, const std::string& what, const std::string& value,
              long low, long high) {
    return UsageError(command, Text("%s takes a whole number from %ld to %ld, not \"%s\"",
                                    what.c_str(), low, high, value.c_str()));
}

}  // namespace xohost
