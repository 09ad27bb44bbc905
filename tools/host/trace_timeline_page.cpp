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


void TimelinePage::CountNotDrawn(const TraceRecord& record) {
    const Lane lane{record.processId, record.threadId};
    const int rank = LevelRank(record.level);
    const auto found = notDrawn_.find(lane);
    if (found != notDrawn_.end()) {
        ++found->second[rank];
    } else if (notDrawn_.size() < kPageLanes) {
        ++notDrawn_[lane][rank];
    } else {
        ++notDrawnElsewhere_[rank];
    }
    if (notDrawnCount_ == 0 || record.time < notDrawnFirst_) notDrawnFirst_ = record.time;
    if (notDrawnCount_ == 0 || record.time > notDrawnLast_) notDrawnLast_ = record.time;
    ++notDrawnCount_;
}

void TimelinePage::Add(const TraceRecord& record) {
    if (record.level == "NOTICE" && record.text.compare(0, kProgramNotice.size(), kProgramNotice) == 0 &&
        (programs_.size() < kPageLanes || programs_.count(record.processId) != 0)) {
        programs_[record.processId] = record.text.substr(kProgramNotice.size(), 260);  // MAX_PATH
    }
    std::size_t bytes = std::min(record.text.size(), kPageTextBytes);
    for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
        bytes += record.rows[i].size();
    }
    const Lane lane{record.processId, record.threadId};
    auto laneAt = laneIndex_.find(lane);
    if (laneAt == laneIndex_.end() && lanes_.size() < kPageLanes) {
        laneAt = laneIndex_.emplace(lane, lanes_.size()).first;
        lanes_.push_back(lane);
    }
    const std::string labelKey = record.module + '\n' + record.level + '\n' + record.component;
    auto labelAt = labelIndex_.find(labelKey);
    if (labelAt == labelIndex_.end() && labels_.size() < kPageLabels) {
        labelAt = labelIndex_.emplace(labelKey, labels_.size()).first;
        labels_.push_back('[' + ScriptSafeJson(record.module) + ',' + ScriptSafeJson(record.level) +
                          ',' + ScriptSafeJson(record.component) + ',' +
                          std::to_string(LevelRank(record.level)) + ']');
    }
    if (marks_ >= kPageMarks || dataBytes_ + bytes > kPageDataBytes ||
        laneAt == laneIndex_.end() || labelAt == labelIndex_.end()) {
        CountNotDrawn(record);
        return;
    }
    // A time that does not read (a date no calendar has) stands where the
    // message before it stood.
    long long time = 0;
    if (TimeInMilliseconds(record.time, time)) {
        lastTime_ = time;
    } else {
        time = lastTime_;
    }
    if (!hasBase_) {
        hasBase_ = true;
        baseTime_ = time;
    }
    ++marks_;
    dataBytes_ += bytes;

    std::string text = record.text.substr(0, kPageTextBytes);
    if (record.text.size() > kPageTextBytes) {
        text += " [" + std::to_string(record.text.size() - kPageTextBytes) + " more bytes]";
    }
    const char* comma = chunkMessages_ == 0 ? "" : ",";
    chunkLanes_ += comma + std::to_string(laneAt->second);
    chunkTimes_ += comma + std::to_string(time - baseTime_);
    chunkLabels_ += comma + std::to_string(labelAt->second);
    // A text seen before is its number in the shared texts; a new short
    // one joins them, sent with this chunk.
    const auto shared = sharedTexts_.find(text);
    if (shared != sharedTexts_.end()) {
        chunkTexts_ += comma + std::to_string(shared->second);
    } else if (text.size() <= kPageSharedTextBytes && sharedTexts_.size() < kPageSharedTexts) {
        const std::size_t number = sharedTexts_.size();
        sharedTexts_.emplace(text, number);
        chunkShared_ += (chunkShared_.empty() ? "" : ",") + ScriptSafeJson(text);
        chunkTexts_ += comma + std::to_string(number);
    } else {
        chunkTexts_ += comma + ScriptSafeJson(text);
    }
    if (record.IsDump()) {
        chunkRows_ += std::string(chunkRows_.empty() ? "" : ",") + '[' +
                      std::to_string(chunkMessages_) + ",[";
        for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
            if (i > 0) chunkRows_ += ',';
            chunkRows_ += ScriptSafeJson(record.rows[i]);
        }
        if (record.rows.size() > kPageDumpRows) {
            chunkRows_ += ",\"  ... " + std::to_string(record.rows.size() - kPageDumpRows) +
                          " more rows\"";
        }
        chunkRows_ += "]]";
    }
    ++chunkMessages_;
    if (chunkMessages_ >= kPageChunkMessages ||
        chunkTexts_.size() + chunkRows_.size() >= kPageChunkBytes) {
        Flush();
    }
}

void TimelinePage::Flush() {
    if (chunkMessages_ == 0) return;
    // [lanes, times, labels, texts (a string, or the number of a shared
    // one), [[index in the chunk, rows]...], the shared texts this chunk adds]
    sink_("<script type=\"application/json\" class=\"trace-chunk\">[[" + chunkLanes_ + "],[" +
          chunkTimes_ + "],[" + chunkLabels_ + "],[" + chunkTexts_ + "],[" + chunkRows_ + "],[" +
          chunkShared_ + "]]</script>\n");
    chunkShared_.clear();
    chunkMessages_ = 0;
    chunkLanes_.clear();
    chunkTimes_.clear();
    chunkLabels_.clear();
    chunkTexts_.clear();
    chunkRows_.clear();
}

void TimelinePage::End(const TraceLogCounts& counts) {
    Flush();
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
    std::string lanes = "[";
    for (const Lane& lane : lanes_) {
        const auto program = programs_.find(lane.first);
        if (lanes.size() > 1) lanes += ',';
        lanes += '[' + std::to_string(lane.first) + ',' + std::to_string(lane.second) + ',' +
                 ScriptSafeJson(program != programs_.end() ? program->second : "") + ']';
    }
    lanes += ']';
    std::string labels = "[";
    for (const std::string& label : labels_) labels += (labels.size() > 1 ? "," : "") + label;
    labels += ']';
    sink_("<script type=\"application/json\" id=\"trace-meta\">{\"lines\":" +
          std::to_string(counts.lines) + ",\"messages\":" + std::to_string(counts.messages) +
          ",\"dumps\":" + std::to_string(counts.dumps) +
          ",\"malformed\":" + std::to_string(counts.malformed) +
          ",\"drawn\":" + std::to_string(marks_) +
          ",\"notDrawn\":" + std::to_string(notDrawnCount_) +
          ",\"notDrawnFrom\":" + ScriptSafeJson(notDrawnFirst_) +
          ",\"notDrawnTo\":" + ScriptSafeJson(notDrawnLast_) +
          ",\"notDrawnPerThread\":" + notDrawn + ",\"base\":" + std::to_string(baseTime_) +
          ",\"lanes\":" + lanes + ",\"labels\":" + labels + "}</script>\n");
    sink_(kPageScript);
}

}  // namespace xohost
