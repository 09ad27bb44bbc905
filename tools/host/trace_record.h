// One message of a log that XoDbgOut.dll wrote, as `xodvnt-host trace` reads
// it:
//   2026-12-22 16:42:07.123 [1100/1104] DVNET SEVERE SNMP: message text
// and, for a dump, the rows of 16 bytes under its DUMP line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "trace_line_format.h"

namespace xohost {

struct TraceRecord {
    std::string time;  // "2026-12-22 16:42:07.123", local time as written
    unsigned long processId = 0;
    unsigned long threadId = 0;
    std::string module;     // "DVNET"
    std::string level;      // "CALL", "SEVERE|0x0040", or the label "DUMP" or "NOTICE"
    std::string component;  // "NET", "SNMP|NET"; empty for DUMP and NOTICE
    std::string text;
    std::vector<std::string> rows;  // a dump's rows, as written

    bool IsDump() const { return level == xo_trace_line::kDumpLabel; }
    // "CALL NET", or "DUMP" alone: the label as the line has it.
    std::string Label() const { return component.empty() ? level : level + ' ' + component; }
};

// The longest line kept whole: a message's text is at most 4000 characters,
// each of which may be written as two ("\n"), plus the line's head and the
// mark of a cut text. A longer line is skipped as malformed.
constexpr std::size_t kMaxTraceLineLength = 16384;
// Rows under one dump: XODBGOUT_DUMP_MAX shows at most 65536 bytes (4096 rows)
// and one row may say what was left out.
constexpr std::size_t kMaxDumpRows = 4097;

// True when `text` names a socket as the socket layer's messages do
// ("XoNet:: ReadDevice Sock[132] ReadSize[1024]"), with its value in `socket`.
bool NamedSocket(std::string_view text, long long& socket);

// Where a level stands in the order SEVERE, ERROR, INFO, CALL, DATA, then
// DUMP, NOTICE and levels with no name: its most serious named bit decides.
int LevelRank(std::string_view level);
// The name of a rank below kUnnamedRank ("SEVERE" for 0), the rank of a
// level with no named bit.
constexpr int kUnnamedRank = 7;
std::string_view RankName(int rank);
// True when one of the level's bits is CALL, an operation's entry.
bool IsCallLevel(std::string_view level);

}  // namespace xohost

namespace xohost {

// The time a line has ("2026-12-22 16:42:07.123", local time as written) in
// milliseconds since 1970-01-01 00:00:00.000 of the same clock; false when
// it is not a real date and time.
bool TimeInMilliseconds(std::string_view time, long long& milliseconds);

}  // namespace xohost
