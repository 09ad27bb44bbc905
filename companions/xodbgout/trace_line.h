// Writes trace lines in the layout trace_line_format.h describes:
//   2026-12-22 16:42:07.123 [1100/1104] DVNET SEVERE SNMP: message text
// Pure functions, so that every rule is testable on strings.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trace_line_format.h"

namespace xodbgout {

// When and by whom a line is written.
struct LineStamp {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
    uint32_t processId;
    uint32_t threadId;
};

// Characters of formatted message text kept per line; the rest is cut and
// the cut is marked.
constexpr std::size_t kMaxTextLength = 4000;
// Characters of the module name kept per line.
constexpr std::size_t kMaxModuleLength = xo_trace_line::kMaxModuleLength;

// Names of the level bits in the high half of a TraceWord ("SEVERE",
// "ERROR|INFO"); bits without a name follow in hex ("SEVERE|0x0040"), and a
// half without any bit reads "0x0000".
std::string LevelNames(uint32_t word);
// The same for the component bits in the low half ("SNMP", "NET").
std::string ComponentNames(uint32_t word);

// printf-style text of format + args (consumed), at most kMaxTextLength
// characters followed by a mark saying how much was cut, in bounded memory
// whatever the widths. A null format gives an empty text; %n, an unknown
// conversion or one the C library rejects gives a fixed marker.
std::string FormatText(const char* format, va_list args);

// Everything before the label: time, ids and module, no trailing space.
std::string LinePrefix(const LineStamp& stamp, const char* module);

// The text as one line's tail: its own trailing line breaks dropped, inner
// ones written as \n and \r so that one message stays one line, and a final
// "\n" added.
std::string LineTail(const std::string& text);

// A whole trace line, ending in "\n".
std::string TraceLine(const LineStamp& stamp, const char* module, uint32_t word,
                      const std::string& text);

// A line with a fixed label instead of TraceWord names ("DUMP", "NOTICE").
std::string LabelLine(const LineStamp& stamp, const char* module, std::string_view label,
                      const std::string& text);

// The last part of a program's path ("C:\\Apps\\host.exe" -> "host.exe"),
// split at either slash; the words of the line a log file opens with for
// each process that writes it: "program host.exe".
std::string ProgramFileName(const std::string& path);
std::string ProgramNotice(const std::string& path);

}  // namespace xodbgout
