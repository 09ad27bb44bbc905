/*
 * Turns log records into one JSON document, handed to the sink piece by piece. Begin, then Add for
 * each record in log order, then End, once each: the pieces form valid JSON only together. A call
 * is held per lane in `open_` while later lines of that lane extend it, and is written when the
 * lane's next call or End closes it. Other messages are written at once, so events do not come out
 * sorted by time.
 */
#include "trace_chrome_events.h"

#include "trace_timeline_page.h"  // ScriptSafeJson: valid JSON, also inside HTML

namespace xohost {
namespace {

std::string Cut(const std::string& text) {
    if (text.size() <= kChromeTextBytes) return text;
    return text.substr(0, kChromeTextBytes) + " [" +
           std::to_string(text.size() - kChromeTextBytes) + " more bytes]";
}

std::string Ids(unsigned long process, unsigned long thread) {
    return ",\"pid\":" + std::to_string(process) + ",\"tid\":" + std::to_string(thread);
}

}  // namespace

void ChromeTraceWriter::Begin() { sink_("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n"); }

// The comma goes before each event but the first, as JSON allows none after the last.
void ChromeTraceWriter::Event(const std::string& body) {
    sink_((first_ ? "{" : ",\n{") + body + "}");
    first_ = false;
}

// Past the cap the insert is not tried: such lanes still get events, only no name.
void ChromeTraceWriter::NameLane(const TraceRecord& record) {
    if (processes_.size() < kChromeOpenCalls && processes_.insert(record.processId).second) {
        Event("\"name\":\"process_name\",\"ph\":\"M\",\"ts\":0" + Ids(record.processId, 0) +
              ",\"args\":{\"name\":\"process " + std::to_string(record.processId) + "\"}");
    }
    const Lane lane{record.processId, record.threadId};
    if (lanes_.size() < kChromeOpenCalls && lanes_.insert(lane).second) {
        Event("\"name\":\"thread_name\",\"ph\":\"M\",\"ts\":0" +
              Ids(record.processId, record.threadId) + ",\"args\":{\"name\":\"thread " +
              std::to_string(record.threadId) + "\"}");
    }
}

// Name and label are already quoted JSON, so no quotes are added here.
void ChromeTraceWriter::Close(const Lane& lane, OpenCall& call) {
    Event("\"name\":" + call.name + ",\"cat\":" + call.label + ",\"ph\":\"X\",\"ts\":" +
          std::to_string(call.start) + ",\"dur\":" + std::to_string(call.last - call.start) +
          Ids(lane.first, lane.second));
}

void ChromeTraceWriter::Add(const TraceRecord& record) {
    NameLane(record);
    long long milliseconds = 0;
    // Milliseconds become microseconds: 12 gives 12000. An unreadable time repeats the last one.
    const long long time =
        TimeInMilliseconds(record.time, milliseconds) ? milliseconds * 1000 : lastTime_;
    lastTime_ = time;
    const Lane lane{record.processId, record.threadId};
    auto open = open_.find(lane);
    const std::string label = ScriptSafeJson(record.Label());
    if (!IsCallLevel(record.level)) {
        // A time that steps back is ignored, which keeps the duration from going negative.
        if (open != open_.end() && time >= open->second.last) open->second.last = time;
    } else {
        if (open != open_.end()) {
            // The entry stays in the map and is overwritten below. With the map full, a new lane's
            // call is written as an instant event.
            Close(lane, open->second);
        } else if (open_.size() < kChromeOpenCalls) {
            open = open_.emplace(lane, OpenCall()).first;
        }
        if (open != open_.end()) {
            open->second = OpenCall{time, time, ScriptSafeJson(Cut(record.text)), label};
            return;
        }
    }
    std::string args = ",\"args\":{\"text\":" + ScriptSafeJson(Cut(record.text));
    if (!record.rows.empty()) args += ",\"rows\":" + std::to_string(record.rows.size());
    Event("\"name\":" + ScriptSafeJson(Cut(record.Label() + ": " + record.text)) + ",\"cat\":" +
          label + ",\"ph\":\"i\",\"s\":\"t\",\"ts\":" + std::to_string(time) +
          Ids(record.processId, record.threadId) + args + "}");
}

void ChromeTraceWriter::End() {
    for (auto& entry : open_) Close(entry.first, entry.second);
    open_.clear();
    sink_("\n]}\n");
}

}  // namespace xohost
