#include "recorder.h"

#include <windows.h>

#include <cstring>
#include <ostream>
#include <stdexcept>

namespace xotest {

std::ostream& operator<<(std::ostream& out, const TraceLine& line) {
    char word[16];
    std::snprintf(word, sizeof(word), "0x%08X", line.word);
    return out << "{" << word << " \"" << line.text << "\"}";
}

Recorder::Recorder() {
    char name[64];
    xorec::MappingName(name, sizeof(name), ::GetCurrentProcessId());
    mapping_.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(xorec::Shared), name));
    if (!mapping_) throw std::runtime_error("cannot create the recorder mapping");
    view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!view_) throw std::runtime_error("cannot map the recorder");
    shared_ = static_cast<xorec::Shared*>(view_.get());
    Clear();
}

// The doubles keep their own view; the log lives while any view does.
Recorder::~Recorder() = default;

void Recorder::Clear() { std::memset(shared_, 0, sizeof(*shared_)); }

std::vector<xorec::Call> Recorder::Calls(const std::string& library) const {
    std::vector<xorec::Call> calls;
    const LONG count = shared_->callCount < xorec::kMaxCalls ? shared_->callCount : xorec::kMaxCalls;
    for (LONG i = 0; i < count; ++i) {
        if (library.empty() || library == shared_->calls[i].library) calls.push_back(shared_->calls[i]);
    }
    return calls;
}

std::vector<std::string> Recorder::Entries(const std::string& library) const {
    std::vector<std::string> entries;
    for (const xorec::Call& call : Calls(library)) entries.push_back(call.entry);
    return entries;
}

std::vector<TraceLine> Recorder::Traces() const {
    std::vector<TraceLine> lines;
    for (const xorec::Call& call : Calls("dbgout")) {
        if (std::strcmp(call.entry, "TraceWrite") == 0) {
            lines.push_back(TraceLine{call.word, call.format, call.text});
        }
    }
    return lines;
}

std::vector<TraceLine> Recorder::TakeTraces() {
    std::vector<TraceLine> lines = Traces();
    Clear();
    return lines;
}

std::vector<std::string> Recorder::TraceTexts() const {
    std::vector<std::string> texts;
    for (const TraceLine& line : Traces()) texts.push_back(line.text);
    return texts;
}

std::vector<xorec::Call> Recorder::Dumps() const {
    std::vector<xorec::Call> dumps;
    for (const xorec::Call& call : Calls("dbgout")) {
        if (std::strcmp(call.entry, "DumpWrite") == 0) dumps.push_back(call);
    }
    return dumps;
}

void Recorder::Queue(xorec::ScriptedEntry entry, std::initializer_list<int32_t> values) {
    xorec::ScriptQueue& queue = shared_->scripts[entry];
    for (int32_t value : values) {
        if (queue.count < xorec::kMaxScripted) queue.values[queue.count++] = value;
    }
}

void Recorder::QueueValue(const xorec::ScriptedValue& value) {
    xorec::ScriptedValues& values = shared_->getValues;
    if (values.count < 16) values.values[values.count++] = value;
}

}  // namespace xotest
