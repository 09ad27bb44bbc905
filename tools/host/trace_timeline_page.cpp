#include "trace_timeline_page.h"

#include <algorithm>
#include <cstdio>

#include "trace_timeline_assets.h"

namespace xohost {
namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04X", unsigned(byte));
    out += escaped;
}

}  // namespace

std::string ScriptSafeJson(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E || c == '<' || c == '>' || c == '&') {
            AppendEscapedByte(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (byte < 0x20 || byte > 0x7E) {
                char escaped[12];
                std::snprintf(escaped, sizeof(escaped), "&#x%X;", byte < 0x20 ? 0xFFFDu : byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

void TimelinePage::Begin(const std::string& logName) {
    std::string head = kPageHead;
    const std::string name = HtmlText(logName);
    for (std::size_t at = head.find("@LOG@"); at != std::string::npos;
         at = head.find("@LOG@", at + name.size())) {
        head.replace(at, 5, name);
    }
    sink_(head);
}

void TimelinePage::Add(const TraceRecord& record) {
    std::size_t bytes = std::min(record.text.size(), kPageTextBytes);
    for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
        bytes += record.rows[i].size();
    }
    if (marks_ >= kPageMarks || dataBytes_ + bytes > kPageDataBytes) {
        const std::pair<unsigned long, unsigned long> lane{record.processId, record.threadId};
        const int rank = LevelRank(record.level);
        const auto found = notDrawn_.find(lane);
        if (found != notDrawn_.end()) {
            ++found->second[rank];
        } else if (notDrawn_.size() < kPageLanesCounted) {
            ++notDrawn_[lane][rank];
        } else {
            ++notDrawnElsewhere_[rank];
        }
        if (notDrawnCount_ == 0 || record.time < notDrawnFirst_) notDrawnFirst_ = record.time;
        if (notDrawnCount_ == 0 || record.time > notDrawnLast_) notDrawnLast_ = record.time;
        ++notDrawnCount_;
        return;
    }
    ++marks_;
    dataBytes_ += bytes;
    std::string text = record.text.substr(0, kPageTextBytes);
    if (record.text.size() > kPageTextBytes) {
        text += " [" + std::to_string(record.text.size() - kPageTextBytes) + " more bytes]";
    }
    std::string item = first_ ? "[" : ",\n[";
    first_ = false;
    item += std::to_string(record.processId) + ',' + std::to_string(record.threadId) + ',' +
            ScriptSafeJson(record.time) + ',' + ScriptSafeJson(record.module) + ',' +
            ScriptSafeJson(record.level) + ',' + ScriptSafeJson(record.component) + ',' +
            ScriptSafeJson(text) + ",[";
    for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
        if (i > 0) item += ',';
        item += ScriptSafeJson(record.rows[i]);
    }
    if (record.rows.size() > kPageDumpRows) {
        item += ",\"  ... " + std::to_string(record.rows.size() - kPageDumpRows) + " more rows\"";
    }
    item += "]]";
    sink_(item);
}

void TimelinePage::End(const TraceLogCounts& counts) {
    // The messages not drawn: [process, thread, [[level rank, count]...]],
    // a thread of -1 for those of threads not counted apart.
    const auto ranks = [](const std::map<int, std::size_t>& perRank) {
        std::string out = "[";
        for (const auto& entry : perRank) {
            if (out.size() > 1) out += ',';
            out += '[' + std::to_string(entry.first) + ',' + std::to_string(entry.second) + ']';
        }
        return out + ']';
    };
    std::string notDrawn = "[";
    for (const auto& lane : notDrawn_) {
        if (notDrawn.size() > 1) notDrawn += ',';
        notDrawn += '[' + std::to_string(lane.first.first) + ',' +
                    std::to_string(lane.first.second) + ',' + ranks(lane.second) + ']';
    }
    if (!notDrawnElsewhere_.empty()) {
        notDrawn += std::string(notDrawn.size() > 1 ? "," : "") + "[-1,-1," +
                    ranks(notDrawnElsewhere_) + ']';
    }
    notDrawn += ']';
    sink_("\n]</script>\n<script type=\"application/json\" id=\"trace-counts\">{\"lines\":" +
          std::to_string(counts.lines) + ",\"messages\":" + std::to_string(counts.messages) +
          ",\"dumps\":" + std::to_string(counts.dumps) +
          ",\"malformed\":" + std::to_string(counts.malformed) +
          ",\"notDrawn\":" + std::to_string(notDrawnCount_) +
          ",\"notDrawnFrom\":" + ScriptSafeJson(notDrawnFirst_) +
          ",\"notDrawnTo\":" + ScriptSafeJson(notDrawnLast_) +
          ",\"notDrawnPerThread\":" + notDrawn + "}</script>\n");
    sink_(kPageScript);
}

}  // namespace xohost
