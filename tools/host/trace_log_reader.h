// Reads a log that XoDbgOut.dll wrote, one record (a message, or a dump with
// its rows) at a time. Lines that are not XoDbgOut's are counted and skipped;
// no line, however long, holds more than kMaxTraceLineLength bytes in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trace_record.h"

namespace xohost {

// Reads one line (without its line break and a '\r' before it) into `record`:
// true when it is a message line as XoDbgOut writes them: time, [ids], a
// module of one word, level and component names (or DUMP, NOTICE), ": ",
// text. `record.rows` is left alone.
bool ParseTraceLine(std::string_view line, TraceRecord& record);

struct TraceLogCounts {
    std::size_t lines = 0;     // every line of the log, rows and malformed ones included
    std::size_t messages = 0;  // records handed out, dumps included
    std::size_t dumps = 0;
    std::size_t malformed = 0;           // lines skipped
    std::size_t firstMalformedLine = 0;  // 1-based; 0 when none was
};

class TraceLogReader {
public:
    // Puts up to `size` bytes into `buffer` and returns how many; 0 at the end.
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

    explicit TraceLogReader(Source source);

    // The next record, its rows included; false once the log has no more.
    bool Next(TraceRecord& record);
    const TraceLogCounts& counts() const { return counts_; }

private:
    // The next line, at most kMaxTraceLineLength bytes of it kept; `overlong`
    // tells that more was skipped. False at the end of the log.
    bool ReadLine(std::string& line, bool& overlong);
    void SkipMalformed();

    Source source_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    std::string line_;
    TraceRecord pending_;  // the last record read, held until its rows end
    bool hasPending_ = false;
    bool rowsOpen_ = false;  // rows that come now belong to pending_
    TraceLogCounts counts_;
};

}  // namespace xohost
