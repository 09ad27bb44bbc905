/*
 * Turns trace records into one HTML page that goes to the sink piece by piece. Begin writes the
 * head and the script, Add gathers messages as columns of JSON text that Flush sends as chunks,
 * and End sends the last chunk and then the tables and totals. Chunks name lanes and labels by
 * index, and those tables are complete only at the end, so they come last. The calls must run
 * Begin, Add for each record, End, once per object, since no counter or table is reset for a
 * second page.
 */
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
        // Where char is signed, a byte such as 0xE9 would widen to a negative int and print as
        // eight hex digits instead of four; the cast keeps it in 0..255.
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
                // Control bytes, tab and line feed among them, become the replacement character
                // U+FFFD; bytes above 0x7E become a reference to their own value, so 0xE9 gives
                // &#xE9;.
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
    // The search resumes behind the inserted name, so a log whose own name contains the
    // placeholder is not expanded again and the loop ends.
    for (std::size_t at = head.find("@LOG@"); at != std::string::npos;
         at = head.find("@LOG@", at + name.size())) {
        head.replace(at, 5, name);
    }
    sink_(head);
    // The script comes before the data, so that it takes each chunk as the
    // browser reads it: the page never holds the whole data as text.
    sink_(kPageScript);
}


// Keeps the tally for a message that Add does not draw. Looking the lane up before testing the
// bound lets a thread already counted keep its own entry when the table is full; only new threads
// then share notDrawnElsewhere_.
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
    // Times are compared as text. The test for a zero count is needed because no text sorts before
    // the initial empty string, so the first time would otherwise never be set.
    if (notDrawnCount_ == 0 || record.time < notDrawnFirst_) notDrawnFirst_ = record.time;
    if (notDrawnCount_ == 0 || record.time > notDrawnLast_) notDrawnLast_ = record.time;
    ++notDrawnCount_;
}

void TimelinePage::Add(const TraceRecord& record) {
    // Done before any limit is tested, so a program name that arrives after the marks are used up
    // still reaches the lanes. A process already in the full table can still change its name, and
    // the last notice wins.
    if (record.level == xo_trace_line::kNoticeLabel && record.text.compare(0, kProgramNotice.size(), kProgramNotice) == 0 &&
        (programs_.size() < kPageLanes || programs_.count(record.processId) != 0)) {
        programs_[record.processId] = record.text.substr(kProgramNotice.size(), 260);  // MAX_PATH
    }
    // Counts what the page would keep, not what the log holds: a text of 3000 bytes costs 1024,
    // and rows past kPageDumpRows cost nothing.
    std::size_t bytes = std::min(record.text.size(), kPageTextBytes);
    for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
        bytes += record.rows[i].size();
    }
    const Lane lane{record.processId, record.threadId};
    auto laneAt = laneIndex_.find(lane);
    // An index is the place in lanes_ by first appearance and must never change, because chunks
    // already sent refer to it. The same holds for labels_ below.
    if (laneAt == laneIndex_.end() && lanes_.size() < kPageLanes) {
        laneAt = laneIndex_.emplace(lane, lanes_.size()).first;
        lanes_.push_back(lane);
    }
    // The newlines keep the parts apart, so "ab" with "c" does not share a key with "a" and "bc".
    const std::string labelKey = record.module + '\n' + record.level + '\n' + record.component;
    auto labelAt = labelIndex_.find(labelKey);
    if (labelAt == labelIndex_.end() && labels_.size() < kPageLabels) {
        labelAt = labelIndex_.emplace(labelKey, labels_.size()).first;
        labels_.push_back('[' + ScriptSafeJson(record.module) + ',' + ScriptSafeJson(record.level) +
                          ',' + ScriptSafeJson(record.component) + ',' +
                          std::to_string(LevelRank(record.level)) + ',' +
                          (IsCallLevel(record.level) ? '1' : '0') + ',' +
                          (record.IsDump() ? '1' : '0') + ']');
    }
    // The byte test looks ahead: with 100 bytes left, a message of 1024 is only counted, while a
    // later one of 80 is still drawn.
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
    // The base is the first drawn message, not the earliest, so a later record with an earlier
    // time gets a negative offset.
    if (!hasBase_) {
        hasBase_ = true;
        baseTime_ = time;
    }
    ++marks_;
    dataBytes_ += bytes;

    std::string text = record.text.substr(0, kPageTextBytes);
    // A text of 1500 bytes keeps its first 1024 and ends in " [476 more bytes]".
    if (record.text.size() > kPageTextBytes) {
        text += " [" + std::to_string(record.text.size() - kPageTextBytes) + " more bytes]";
    }
    // The four columns grow by one entry per message, so the same position in each belongs to the
    // same message.
    const char* comma = chunkMessages_ == 0 ? "" : ",";
    chunkLanes_ += comma + std::to_string(laneAt->second);
    chunkTimes_ += comma + std::to_string(time - baseTime_);
    chunkLabels_ += comma + std::to_string(labelAt->second);
    chunkTexts_ += comma + std::to_string(TextNumber(text));
    if (record.IsDump()) {
        // Only dumps have an entry here, so it carries the message's index: the second message of
        // a chunk with rows numbered 7 and 8 adds [1,[7,8]]. The index is taken before
        // chunkMessages_ goes up.
        chunkRows_ += std::string(chunkRows_.empty() ? "" : ",") + '[' +
                      std::to_string(chunkMessages_) + ",[";
        for (std::size_t i = 0; i < record.rows.size() && i < kPageDumpRows; ++i) {
            if (i > 0) chunkRows_ += ',';
            chunkRows_ += std::to_string(TextNumber(record.rows[i]));
        }
        if (record.rows.size() > kPageDumpRows) {
            chunkRows_ += ',' + std::to_string(TextNumber(
                "  ... " + std::to_string(record.rows.size() - kPageDumpRows) + " more rows"));
        }
        chunkRows_ += "]]";
    }
    ++chunkMessages_;
    // Tested once the whole message is in, so its numbers and new texts leave in the same chunk;
    // the last message may carry the chunk past kPageChunkBytes.
    if (chunkMessages_ >= kPageChunkMessages ||
        chunkNewTexts_.size() + chunkRows_.size() >= kPageChunkBytes) {
        Flush();
    }
}

std::size_t TimelinePage::TextNumber(const std::string& text) {
    const auto shared = sharedTexts_.find(text);
    if (shared != sharedTexts_.end()) return shared->second;
    // A new text joins the table with this chunk; a short one is kept to be
    // named again, up to a bound.
    const std::size_t number = texts_++;
    // A text that is too long, or that comes when the table is full, gets a new number and is
    // written again at each appearance.
    if (text.size() <= kPageSharedTextBytes && sharedTexts_.size() < kPageSharedTexts) {
        sharedTexts_.emplace(text, number);
    }
    // Each new number goes with exactly one text appended here, so a text's number is its position
    // counted across the chunks in order.
    chunkNewTexts_ += (chunkNewTexts_.empty() ? "" : ",") + ScriptSafeJson(text);
    return number;
}

void TimelinePage::Flush() {
    if (chunkMessages_ == 0) return;
    // [lanes, times, labels, texts, [[index in the chunk, rows]...], the
    // texts this chunk adds to the table]; a text or a row is its number
    // in the table.
    sink_("<script type=\"application/json\" class=\"trace-chunk\">[[" + chunkLanes_ + "],[" +
          chunkTimes_ + "],[" + chunkLabels_ + "],[" + chunkTexts_ + "],[" + chunkRows_ + "],[" +
          chunkNewTexts_ + "]]</script>\n");
    // Only the chunk's own columns are emptied. texts_ and sharedTexts_ stay, since text numbers
    // run through the whole page.
    chunkNewTexts_.clear();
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
        // Two entries, rank 0 with 2 messages and rank 3 with 5, give [[0,2],[3,5]]; a length
        // above 1 means an entry already follows the bracket.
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
        // Names are looked up only now, so a notice also names lanes whose messages came before
        // it.
        const auto program = programs_.find(lane.first);
        if (lanes.size() > 1) lanes += ',';
        lanes += '[' + std::to_string(lane.first) + ',' + std::to_string(lane.second) + ',' +
                 ScriptSafeJson(program != programs_.end() ? program->second : "") + ']';
    }
    lanes += ']';
    // The names of the level ranks, from the most serious down, and last
    // the rank of a level without a name.
    std::string rankNames = "[";
    for (int rank = 0; rank <= kUnnamedRank; ++rank) {
        if (rank > 0) rankNames += ',';
        rankNames += ScriptSafeJson(rank < kUnnamedRank ? RankName(rank) : "other");
    }
    rankNames += ']';
    std::string labels = "[";
    for (const std::string& label : labels_) labels += (labels.size() > 1 ? "," : "") + label;
    labels += ']';
    // "drawn" and "notDrawn" add up to the number of Add calls. The two times are empty texts when
    // every message was drawn.
    sink_("<script type=\"application/json\" id=\"trace-meta\">{\"lines\":" +
          std::to_string(counts.lines) + ",\"messages\":" + std::to_string(counts.messages) +
          ",\"dumps\":" + std::to_string(counts.dumps) +
          ",\"malformed\":" + std::to_string(counts.malformed) +
          ",\"drawn\":" + std::to_string(marks_) +
          ",\"notDrawn\":" + std::to_string(notDrawnCount_) +
          ",\"notDrawnFrom\":" + ScriptSafeJson(notDrawnFirst_) +
          ",\"notDrawnTo\":" + ScriptSafeJson(notDrawnLast_) +
          ",\"notDrawnPerThread\":" + notDrawn + ",\"base\":" + std::to_string(baseTime_) +
          ",\"lanes\":" + lanes + ",\"labels\":" + labels + ",\"ranks\":" + rankNames + "}</script>\n");
    sink_(kPageFoot);
}

}  // namespace xohost
