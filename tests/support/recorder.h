// The test's side of the doubles' shared log: creates it for this process,
// reads the calls back and queues scripted results.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../doubles/recorder_shared.h"
#include "unique_resource.h"

namespace xotest {

// One trace message: its word and the text as formatted. Tests compare
// word and text; the format is kept for messages that print it.
struct TraceLine {
    TraceLine(uint32_t w, std::string t) : word(w), text(std::move(t)) {}
    TraceLine(uint32_t w, std::string f, std::string t)
        : word(w), format(std::move(f)), text(std::move(t)) {}

    uint32_t word;
    std::string format;
    std::string text;
    bool operator==(const TraceLine& other) const {
        return word == other.word && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& out, const TraceLine& line);

class Recorder {
public:
    Recorder();  // creates (or empties) this process's log
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Clear();  // forgets the calls and every queued script

    std::vector<xorec::Call> Calls(const std::string& library) const;
    // Entry names of one library's calls, in order ("DllMain" included).
    std::vector<std::string> Entries(const std::string& library) const;
    // The TraceWrite calls, in order.
    std::vector<TraceLine> Traces() const;
    // The TraceWrite calls so far, then Clear: each check reads only its own.
    std::vector<TraceLine> TakeTraces();
    // Formatted texts of the TraceWrite calls alone.
    std::vector<std::string> TraceTexts() const;
    std::vector<xorec::Call> Dumps() const;

    void Queue(xorec::ScriptedEntry entry, std::initializer_list<int32_t> values);
    void QueueValue(const xorec::ScriptedValue& value);

private:
    xodvnt::UniqueHandle mapping_;
    xodvnt::UniqueMappedView view_;
    xorec::Shared* shared_ = nullptr;  // the view, typed
};

}  // namespace xotest
