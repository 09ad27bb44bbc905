// The page that `xodvnt-host trace LOG --html FILE` writes: one file with its
// style and script inline and nothing fetched from anywhere. Its script draws
// a lane per thread and each message as a mark, coloured by level, whose text
// shows on hover; a dump's mark opens to its rows. The log's text reaches the
// page only as escaped data, never as markup.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "trace_log_reader.h"
#include "trace_record.h"

namespace xohost {

// What the page holds at most, whatever the log: the messages past these
// are not drawn one by one but counted per thread and level, and the page
// says so.
constexpr std::size_t kPageMarks = 50000;
constexpr std::size_t kPageDataBytes = 64u << 20;  // of text and rows, before escaping
constexpr std::size_t kPageTextBytes = 1024;       // of one message's text
constexpr std::size_t kPageDumpRows = 256;         // of one dump's rows
constexpr std::size_t kPageLanesCounted = 4096;    // threads counted apart past the marks

// `text` as a JSON string that is also safe inside a <script> element: '<',
// '>' and '&' escaped, and every byte outside printable ASCII written as the
// Latin-1 character of that value (\u00XX), so any log gives a valid page.
std::string ScriptSafeJson(std::string_view text);
// `text` for HTML text or a quoted attribute.
std::string HtmlText(std::string_view text);

class TimelinePage {
public:
    // Receives the page piece by piece, so that the page of a long log is
    // never held in memory whole.
    using Sink = std::function<void(const std::string& piece)>;

    explicit TimelinePage(Sink sink) : sink_(std::move(sink)) {}

    void Begin(const std::string& logName);
    void Add(const TraceRecord& record);
    void End(const TraceLogCounts& counts);

private:
    Sink sink_;
    bool first_ = true;
    std::size_t marks_ = 0;
    std::size_t dataBytes_ = 0;
    // Past the marks: messages per thread and level rank, and the times
    // they span.
    std::map<std::pair<unsigned long, unsigned long>, std::map<int, std::size_t>> notDrawn_;
    std::map<int, std::size_t> notDrawnElsewhere_;  // of threads past kPageLanesCounted
    std::size_t notDrawnCount_ = 0;
    std::string notDrawnFirst_;
    std::string notDrawnLast_;
};

}  // namespace xohost
