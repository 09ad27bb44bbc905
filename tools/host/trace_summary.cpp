#include "trace_summary.h"

#include <algorithm>
#include <cstdio>

namespace xohost {
namespace {

std::string TimeOfDay(const std::string& time) { return time.size() > 11 ? time.substr(11) : time; }

// The item with `id`, added at the end when new: items stay in the order of
// their first message, and a log of many threads is not searched item by item.
template <typename Item, typename Id>
Item& FindOrAdd(std::vector<Item>& items, std::map<Id, std::size_t>& index, Id id) {
    const auto found = index.find(id);
    if (found != index.end()) return items[found->second];
    index.emplace(id, items.size());
    items.emplace_back();
    items.back().id = id;
    return items.back();
}

// "1 message", "2 messages".
std::string Counted(std::size_t count, const char* noun) {
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string ShownLogText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte > 0x7E) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", unsigned(byte));
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

void TraceSummary::Span::Add(const TraceRecord& record) {
    if (messages == 0 || record.time < first) first = record.time;
    if (messages == 0 || record.time > last) last = record.time;
    ++messages;
    ++labels[{LevelRank(record.level), record.Label()}];
}

TraceSummary::Thread& TraceSummary::Process::ThreadOf(unsigned long thread) {
    return FindOrAdd(threads, threadIndex, thread);
}

TraceSummary::Socket& TraceSummary::Process::SocketOf(long long socket) {
    return FindOrAdd(sockets, socketIndex, socket);
}

void TraceSummary::Add(const TraceRecord& record) {
    Process& process = FindOrAdd(processes_, processIndex_, record.processId);
    process.span.Add(record);
    Thread& thread = process.ThreadOf(record.threadId);
    thread.span.Add(record);
    const std::string time = TimeOfDay(record.time);
    if (IsCallLevel(record.level)) thread.calls.push_back(time + ' ' + ShownLogText(record.text));

    long long named = 0;
    const bool namesSocket = !record.IsDump() && NamedSocket(record.text, named);
    const bool socketDump = record.IsDump() && thread.afterSocket;
    if (namesSocket || socketDump) {
        Socket& socket = process.SocketOf(namesSocket ? named : thread.socket);
        socket.span.Add(record);
        if (std::find(socket.threads.begin(), socket.threads.end(), record.threadId) ==
            socket.threads.end()) {
            socket.threads.push_back(record.threadId);
        }
        socket.messages.push_back(time + " [" + std::to_string(record.threadId) + "] " +
                                  ShownLogText(record.Label() + ": " + record.text));
    }
    thread.afterSocket = namesSocket;
    thread.socket = named;
}

void TraceSummary::AppendSpan(std::string& out, const std::string& what, const Span& span) {
    out += what + ": " + Counted(span.messages, "message") + " from " + ShownLogText(span.first) +
           " to " + ShownLogText(span.last);
}

std::string TraceSummary::Text(const std::string& logName, const TraceLogCounts& counts) const {
    std::string out = "trace log " + ShownLogText(logName) + ": " + Counted(counts.lines, "line") +
                      ", " + Counted(counts.messages, "message") + " (" +
                      Counted(counts.dumps, "dump") + "), " +
                      Counted(counts.malformed, "malformed line") + " skipped";
    if (counts.malformed > 0) {
        out += " (the first is line " + std::to_string(counts.firstMalformedLine) + ")";
    }
    out += '\n';
    if (processes_.empty()) out += "no messages\n";

    const auto appendLabels = [&out](const char* indent, const Span& span) {
        for (const auto& entry : span.labels) {
            std::string label = ShownLogText(entry.first.second);
            if (label.size() < 20) label.resize(20, ' ');
            out += indent + label + ' ' + std::to_string(entry.second) + '\n';
        }
    };
    for (const Process& process : processes_) {
        AppendSpan(out, "process " + std::to_string(process.id), process.span);
        out += '\n';
        appendLabels("  ", process.span);
        for (const Thread& thread : process.threads) {
            out += "  ";
            AppendSpan(out, "thread " + std::to_string(thread.id), thread.span);
            out += '\n';
            appendLabels("    ", thread.span);
            if (thread.calls.empty()) {
                out += "    calls in order: none\n";
                continue;
            }
            out += "    calls in order:\n";
            for (const std::string& call : thread.calls) out += "      " + call + '\n';
        }
        for (const Socket& socket : process.sockets) {
            out += "  ";
            AppendSpan(out, "socket " + std::to_string(socket.id), socket.span);
            out += socket.threads.size() == 1 ? ", on thread " : ", on threads ";
            for (std::size_t i = 0; i < socket.threads.size(); ++i) {
                out += (i == 0 ? "" : ", ") + std::to_string(socket.threads[i]);
            }
            out += '\n';
            appendLabels("    ", socket.span);
            out += "    messages in order:\n";
            for (const std::string& message : socket.messages) out += "      " + message + '\n';
        }
    }
    return out;
}

}  // namespace xohost
