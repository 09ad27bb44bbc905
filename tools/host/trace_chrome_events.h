// `trace LOG --chrome-trace FILE`: the log in the Trace Event Format (JSON),
// which Chromium's trace viewer (chrome://tracing) and Perfetto open. A
// process and a thread per lane, named; a complete event ("X") per call,
// from its CALL line to its thread's last line before the thread's next
// call; an instant event ("i") for every other message. Written as the log
// is read: only each thread's open call is held.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "trace_record.h"

namespace xohost {

constexpr std::size_t kChromeTextBytes = 1024;      // of a message's text in one event
constexpr std::size_t kChromeOpenCalls = 4096;      // threads with a call held open

class ChromeTraceWriter {
public:
    using Sink = std::function<void(const std::string& piece)>;

    explicit ChromeTraceWriter(Sink sink) : sink_(std::move(sink)) {}
    void Begin();
    void Add(const TraceRecord& record);
    void End();

private:
    struct OpenCall {
        long long start = 0;  // microseconds
        long long last = 0;   // of the thread's last line since
        std::string name;     // JSON, escaped
        std::string label;    // JSON, escaped
    };
    using Lane = std::pair<unsigned long, unsigned long>;

    void Event(const std::string& body);
    void Close(const Lane& lane, OpenCall& call);
    void NameLane(const TraceRecord& record);

    Sink sink_;
    bool first_ = true;
    std::map<Lane, OpenCall> open_;
    std::set<unsigned long> processes_;  // named ones, up to kChromeOpenCalls
    std::set<Lane> lanes_;               // named ones, up to kChromeOpenCalls
    long long lastTime_ = 0;             // for a line whose time does not read
};

}  // namespace xohost
