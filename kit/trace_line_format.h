// The layout of one line of XoDbgOut's trace, known here once for the writer
// (XoDbgOut.dll) and the readers (`xodvnt-host trace`, its page):
//   2026-12-22 16:42:07.123 [1100/1104] DVNET SEVERE SNMP: message text
// local time with milliseconds, [process id/thread id] in decimal, a module
// name of one word, the label (level names, a blank, component names; or a
// fixed label alone), ": ", then the text. A dump's rows follow its line,
// each starting with two blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xo_trace_line {

// A TraceWord's bit and the name a line gives it.
struct BitName {
    uint32_t bit;
    std::string_view name;
};

// Levels in the word's high half, from the most serious down; components in
// its low half. Names of one half are joined by kBitSeparator ("ERROR|INFO");
// bits without a name follow in hex ("SEVERE|0x0040"), and a half without
// any bit reads "0x0000". The XODBGOUT_LEVELS and XODBGOUT_COMPONENTS
// settings use the same names.
constexpr BitName kLevelBits[] = {
    {0x0001, "SEVERE"}, {0x0002, "ERROR"}, {0x0004, "INFO"}, {0x0008, "CALL"}, {0x0010, "DATA"}};
constexpr BitName kComponentBits[] = {{0x0001, "SNMP"}, {0x0002, "NET"}};
constexpr char kBitSeparator = '|';
constexpr std::string_view kHexBitsPrefix = "0x";
constexpr std::size_t kHexBitsDigits = 4;

// The labels a line may have instead of a TraceWord's names: a dump (its rows
// follow) and a notice of the output's own.
constexpr std::string_view kDumpLabel = "DUMP";
constexpr std::string_view kNoticeLabel = "NOTICE";
// The notice a log file gets each time a process opens it, followed by the
// program's file name: "program xodvnt-host.exe".
constexpr std::string_view kProgramNotice = "program ";

// The time's shape, 'd' for a digit: "2026-12-22 16:42:07.123".
constexpr std::string_view kTimeShape = "dddd-dd-dd dd:dd:dd.ddd";
// Characters of the module name kept per line.
constexpr std::size_t kMaxModuleLength = 64;
// Between the label and the text.
constexpr std::string_view kTextSeparator = ": ";
// The start of each row under a DUMP line.
constexpr std::string_view kRowIndent = "  ";

}  // namespace xo_trace_line
