// The page that `xodvnt-host trace LOG --html FILE` writes: one file with its
// style and script inline and nothing fetched from anywhere. Its script draws
// a lane per thread and each message as a mark, coloured by level, whose text
// shows on hover; a dump's mark opens to its rows. The log's text reaches the
// page only as escaped data, never as markup.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "trace_log_reader.h"
#include "trace_record.h"

namespace xohost {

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
};

}  // namespace xohost
