// The page that `xodvnt-host trace LOG --html FILE` writes: one file with its
// style and script inline and nothing fetched from anywhere. Its script draws
// a lane per thread and each message as a mark, coloured by level, whose text
// shows on hover; a dump's mark opens to its rows. The log's text reaches the
// page only as escaped data, never as markup.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trace_log_reader.h"
#include "trace_record.h"

namespace xohost {

// What the page holds at most, whatever the log: the messages past these
// are not drawn one by one but counted per thread and level, and the page
// says so.
constexpr std::size_t kPageMarks = 1000000;
constexpr std::size_t kPageDataBytes = 256u << 20;  // of text and rows, before escaping
constexpr std::size_t kPageTextBytes = 1024;        // of one message's text
constexpr std::size_t kPageDumpRows = 256;          // of one dump's rows
constexpr std::size_t kPageLanes = 4096;            // threads drawn, and counted apart past the marks
constexpr std::size_t kPageLabels = 256;            // distinct module and label pairs drawn
// Every text and dump row is named by its number in one table of texts, to
// which each chunk adds its new ones. A text that comes again is written
// once: at most this many of them, each at most kPageSharedTextBytes long.
constexpr std::size_t kPageSharedTexts = 65536;
constexpr std::size_t kPageSharedTextBytes = 200;
// The data goes out in chunks of at most this many messages or bytes, each
// a JSON element of its own, so that neither the tool nor the browser ever
// handles the whole at once.
constexpr std::size_t kPageChunkMessages = 8192;
constexpr std::size_t kPageChunkBytes = 1u << 20;

// A NOTICE line with this text and a file name names its process's lanes
// after the program ("program xodvnt-host.exe").
constexpr std::string_view kProgramNotice = xo_trace_line::kProgramNotice;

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
    using Lane = std::pair<unsigned long, unsigned long>;
    void CountNotDrawn(const TraceRecord& record);
    void Flush();
    // The number of `text` in the page's table of texts, which it joins
    // (with the chunk being gathered) unless it is a short one seen before.
    std::size_t TextNumber(const std::string& text);

    Sink sink_;
    std::size_t marks_ = 0;
    std::size_t dataBytes_ = 0;
    bool hasBase_ = false;
    long long baseTime_ = 0;  // milliseconds of the first message
    long long lastTime_ = 0;  // of the last message whose time reads
    std::map<Lane, std::size_t> laneIndex_;
    std::vector<Lane> lanes_;
    std::map<unsigned long, std::string> programs_;  // by process, up to kPageLanes
    std::map<std::string, std::size_t> labelIndex_;  // "module\nlevel\ncomponent"
    std::vector<std::string> labels_;                // JSON: [module, level, component, rank]
    // The chunk being gathered, each column as JSON text.
    std::size_t chunkMessages_ = 0;
    std::string chunkLanes_, chunkTimes_, chunkLabels_, chunkTexts_, chunkRows_, chunkNewTexts_;
    std::unordered_map<std::string, std::size_t> sharedTexts_;
    std::size_t texts_ = 0;  // in the table
    // Past the marks: messages per thread and level rank, and the times
    // they span.
    std::map<Lane, std::map<int, std::size_t>> notDrawn_;
    std::map<int, std::size_t> notDrawnElsewhere_;  // of threads past kPageLanes
    std::size_t notDrawnCount_ = 0;
    std::string notDrawnFirst_;
    std::string notDrawnLast_;
};

}  // namespace xohost
