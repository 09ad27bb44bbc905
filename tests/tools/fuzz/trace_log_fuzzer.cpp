// libFuzzer target for the trace command's reading of a log: any bytes, handed
// over in chunks whose size the first byte picks, through the reader, the
// summary and the timeline page. Nothing may crash or read outside the bytes
// (ASan), the counts must add up, no line may be kept past its bound, and no
// byte of the log may open markup in the page: the page holds as many '<' as
// the page of an empty log and the tags of its data chunks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trace_log_reader.h"
#include "trace_summary.h"
#include "trace_timeline_page.h"

using namespace xohost;

namespace {

std::size_t OpeningsIn(const std::string& page) {
    return std::size_t(std::count(page.begin(), page.end(), '<'));
}

std::size_t EmptyPageOpenings() {
    std::string page;
    TimelinePage writer([&page](const std::string& piece) { page += piece; });
    writer.Begin("fuzz.log");
    writer.End(TraceLogCounts());
    return OpeningsIn(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::size_t kEmptyPageOpenings = EmptyPageOpenings();
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t(data[0] % 17) + 1;
    const std::string log(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t at = 0;
    TraceLogReader reader([&](char* buffer, std::size_t room) {
        const std::size_t n = std::min({room, chunk, log.size() - at});
        std::memcpy(buffer, log.data() + at, n);
        at += n;
        return n;
    });
    TraceSummary summary;
    std::string page;
    TimelinePage writer([&page](const std::string& piece) { page += piece; });
    writer.Begin("fuzz.log");
    TraceRecord record;
    std::size_t records = 0;
    std::size_t rows = 0;
    while (reader.Next(record)) {
        ++records;
        rows += record.rows.size();
        if (record.rows.size() > kMaxDumpRows) std::abort();
        if (!record.IsDump() && !record.rows.empty()) std::abort();
        if (record.text.size() > kMaxTraceLineLength) std::abort();
        summary.Add(record);
        writer.Add(record);
    }
    const TraceLogCounts& counts = reader.counts();
    writer.End(counts);
    if (counts.messages != records) std::abort();
    if (counts.lines != counts.messages + rows + counts.malformed) std::abort();
    if ((counts.malformed == 0) != (counts.firstMalformedLine == 0)) std::abort();
    // Each chunk of data is one element: its two tags are the only '<' it adds.
    static const std::string kChunk = "<script type=\"application/json\" class=\"trace-chunk\">";
    std::size_t chunks = 0;
    for (std::size_t at = page.find(kChunk); at != std::string::npos; at = page.find(kChunk, at + 1)) {
        ++chunks;
    }
    if (OpeningsIn(page) != kEmptyPageOpenings + 2 * chunks) std::abort();
    const std::string text = summary.Text("fuzz.log", counts);
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte > 0x7E) std::abort();  // the terminal's safety
    }
    return 0;
}
