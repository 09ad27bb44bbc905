// xodvnt-host: a command-line host of XODVNT.dll, to try the library by hand.
//   xodvnt-host [--trace] [--trace-file PATH] <command> [arguments...]
// --trace shows the library's trace on standard error, --trace-file appends
// it to a file (both through XoDbgOut.dll beside the tool).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_report.h"
#include "host_command.h"
#include "interrupt.h"
#include "trace_settings.h"
#include "xodvnt.h"
#include "trace_command.h"

namespace xohost {
namespace {

// In the order --help lists them.
const HostCommand* const kCommands[] = {
    &kDemoCommand,     &kDeviceCommand,  &kHostNameCommand, &kLocalAddressCommand,
    &kResolveCommand,  &kAdapterCommand, &kListenCommand,   &kUdpSendCommand,
    &kSnmpSetCommand,  &kVerifyCommand,
    &kSnmpCredentialsCommand,
    &kTraceCommand,
};

// Names are compared exactly, including case. Null means there is no such command, and callers
// must test for it.
const HostCommand* FindCommand(const char* name) {
    for (const HostCommand* command : kCommands) {
        if (std::strcmp(command->name, name) == 0) return command;
    }
    return nullptr;
}

bool IsHelp(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

// The stream is a parameter because requested help goes to standard output, while help shown after
// a usage error goes to standard error.
void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: xodvnt-host [--trace] [--trace-file PATH] <command> [arguments...]\n"
                 "       xodvnt-host --help | -h | help [<command>] | --version\n"
                 "options (before the command):\n"
                 "  --trace            show the library's trace on standard error\n"
                 "  --trace-file PATH  append the library's trace to the file PATH\n"
                 "  --help, -h         print this help; --version prints the version\n"
                 "commands:\n");
    // Width of the usage column. The empty usage of demo is padded to 36 characters, so its
    // summary lines up with the others; the usage of device is longer and takes the two-line form.
    constexpr int kUsageWidth = 36;
    for (const HostCommand* command : kCommands) {
        if (std::strlen(command->usage) <= kUsageWidth) {
            std::fprintf(to, "  %-10s %-*s %s\n", command->name, kUsageWidth, command->usage,
                         command->summary);
        } else {  // a long usage gets a line of its own, the summary goes under it
            std::fprintf(to, "  %-10s %s\n  %-10s %-*s %s\n", command->name, command->usage, "",
                         kUsageWidth, "", command->summary);
        }
    }
    std::fprintf(to,
                 "\"xodvnt-host <command> --help\" shows a command's options.\n"
                 "exit codes: 0 done, 1 the operation failed, 2 bad arguments, 130 interrupted\n");
}

// Returns the exit code, so a caller can report and leave in one statement.
int TopLevelUsageError(const std::string& what) {
    std::fprintf(stderr, "xodvnt-host: %s\n", what.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

// help [<command>]
int RunHelp(int argc, char** argv, int i) {
    // `i` is the index of the word "help" itself. Alone, or followed by another help word, it
    // prints the general usage.
    if (i + 1 >= argc || IsHelp(argv[i + 1])) {
        PrintUsage(stdout);
        return kExitDone;
    }
    // Extra words are refused before the name is looked up, so "help demo more" complains about
    // "more".
    if (i + 2 < argc) {
        return TopLevelUsageError(std::string("help takes one command, not ") + argv[i + 2]);
    }
    const HostCommand* command = FindCommand(argv[i + 1]);
    if (command == nullptr) {
        return TopLevelUsageError(std::string("unknown command ") + argv[i + 1]);
    }
    PrintCommandHelp(*command);
    return kExitDone;
}

}  // namespace
}  // namespace xohost

// Handles the tool's own options, finds the command and runs it in a session. Help, version and
// usage errors return before a session exists, so they work without XODVNT.dll being loaded.
int main(int argc, char** argv) {
    using namespace xohost;
    int i = 1;
    TraceOptions trace;
    // The loop stops at the first word without a leading dash, which becomes the command. In
    // "--trace demo --port" it stops at "demo", and "--port" is left for the command to judge.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace.standardError = true;
        } else if (std::strcmp(argv[i], "--trace-file") == 0 && i + 1 < argc) {
            // The extra step consumes PATH, so a path that begins with a dash is not mistaken for
            // an option. With no word after it, the next branch reports the missing PATH.
            trace.file = argv[++i];
        } else if (std::strcmp(argv[i], "--trace-file") == 0) {
            return TopLevelUsageError("--trace-file needs a PATH");
        } else if (IsHelp(argv[i])) {
            PrintUsage(stdout);
            return kExitDone;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("xodvnt-host %s\n", XODVNT_VERSION_STRING);
            return kExitDone;
        } else {
            return TopLevelUsageError(std::string("unknown option ") + argv[i]);
        }
    }
    if (i >= argc) return TopLevelUsageError("no command given");
    if (std::strcmp(argv[i], "help") == 0) return RunHelp(argc, argv, i);
    const HostCommand* command = FindCommand(argv[i]);
    if (command == nullptr) return TopLevelUsageError(std::string("unknown command ") + argv[i]);
    // A help word counts only directly after the command name; further on, it is passed to the
    // command as an ordinary argument.
    if (i + 1 < argc && IsHelp(argv[i + 1])) {
        if (i + 2 < argc) return UnexpectedArgument(*command, argv[i + 2]);
        PrintCommandHelp(*command);
        return kExitDone;
    }

    // Whole lines only: PrintLine flushes each one.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    // Installed before the session is made, so an interrupt while the library loads or the client
    // object is made is recorded too.
    InstallInterruptHandler();
    int rc = kExitUsage;
    {
        HostSession session(trace);  // closes what the command left open before the exit code is chosen
        // The arguments start after the command name, so args[0] is the first word that follows
        // it, and the list is empty when there is none.
        const std::vector<std::string> args(argv + i + 1, argv + argc);
        rc = command->run(session, args);
    }
    std::fflush(stdout);
    // Tested after the session is gone, so an interrupt during the closing still counts. It
    // replaces whatever the command returned, including kExitDone from a listen that was ended
    // early.
    if (Interrupted()) {
        std::fprintf(stderr, "xodvnt-host %s: interrupted\n", command->name);
        return kExitInterrupted;
    }
    return rc;
}
