/*
 * Folds trace records, one at a time, into a summary of limited size and prints it as text. Add
 * must see the records in log order, since it remembers for each thread the last call and the last
 * socket named, and uses them to place dumps and explain errors. What exceeds a limit is not
 * listed but still counted, in Others, otherLabels or the total of KeptLines. Write then prints
 * errors first, followed by each kept process with its threads and sockets.
 */
#include "trace_summary.h"

#include <algorithm>
#include <cstdio>

namespace xohost {
namespace {

// Drops the 11 characters of the date and the blank after it.
std::string TimeOfDay(const std::string& time) { return time.size() > 11 ? time.substr(11) : time; }

// "1 message", "2 messages".
std::string Counted(std::size_t count, const char* noun) {
    const std::string_view word = noun;
    // "process" becomes "processes" and "thread" becomes "threads". The noun must not be empty,
    // because back() needs a character.
    const char* plural = word.back() == 's' ? "es" : "s";
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : plural);
}

bool IsErrorLevel(std::string_view level) { return LevelRank(level) <= 1; }  // SEVERE, ERROR

std::string Ids(unsigned long process, unsigned long thread) {
    return '[' + std::to_string(process) + '/' + std::to_string(thread) + ']';
}

}  // namespace

std::string ShownLogText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Without the cast, a byte above 0x7F could be negative where char is signed, and would
        // print as more than two hex digits.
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

std::string ShownMessageText(std::string_view text) {
    if (text.size() <= kSummaryTextBytes) return ShownLogText(text);
    // The cut is made before escaping, so the limit and the number left out both count bytes of
    // the log, not characters shown.
    return ShownLogText(text.substr(0, kSummaryTextBytes)) + " [" +
           std::to_string(text.size() - kSummaryTextBytes) + " more bytes]";
}

void TraceSummary::KeptLines::Add(std::string line) {
    ++total_;
    if (first_.size() < kSummaryLinesAtEachEnd) {
        first_.push_back(std::move(line));
    } else if (last_.size() < kSummaryLinesAtEachEnd) {
        last_.push_back(std::move(line));
    } else {
        last_[next_] = std::move(line);
        next_ = (next_ + 1) % last_.size();
    }
}

void TraceSummary::KeptLines::Write(const std::string& indent, const char* noun,
                                    const Sink& sink) const {
    for (const std::string& line : first_) sink(indent + line + '\n');
    const std::size_t left = total_ - first_.size() - last_.size();
    if (left > 0) sink(indent + "... " + std::to_string(left) + " more " + noun + " ...\n");
    // Starting at next_ puts the ring back in order: in the example of 8 lines this prints 6, 7, 8
    // after "2 more".
    for (std::size_t i = 0; i < last_.size(); ++i) {
        sink(indent + last_[(next_ + i) % last_.size()] + '\n');
    }
}

void TraceSummary::Span::Add(const TraceRecord& record) {
    // Times are compared as text, which works because their fields have fixed widths and run from
    // year to millisecond. Taking the minimum and maximum keeps the span right when lines are not
    // in time order.
    if (messages == 0 || record.time < first) first = record.time;
    if (messages == 0 || record.time > last) last = record.time;
    ++messages;
    // The rank stands before the label in the key, so comparing keys goes by seriousness first and
    // by name second.
    const std::pair<int, std::string> key{LevelRank(record.level), record.Label()};
    const auto found = labels.find(key);
    if (found != labels.end()) {
        ++found->second;
    } else if (labels.size() < kSummaryLabels) {
        labels.emplace(key, 1);
    } else {
        ++otherLabels;
    }
}

template <typename Id>
void TraceSummary::Others<Id>::Add(Id id) {
    ++messages;
    if (ids.size() < kSummaryIdsCounted) {
        ids.insert(id);
    } else if (ids.count(id) == 0) {
        // An id that no longer fits is not stored, so a repeat of it could not be told from a new
        // one. From then on the number of ids is a lower bound, while messages stays exact.
        atLeast = true;
    }
}

// The item with `id`, added at the end when new and there is room: items
// stay in the order of their first message. Null when there is none.
template <typename Item, typename Id>
Item* FindOrAdd(std::vector<Item>& items, std::map<Id, std::size_t>& index, Id id,
                std::size_t most) {
    const auto found = index.find(id);
    if (found != index.end()) return &items[found->second];
    if (items.size() >= most) return nullptr;
    // The index stores positions, not pointers, because the vector may move its items when it
    // grows. For the same reason a returned pointer holds only until the next item is added to
    // that vector.
    index.emplace(id, items.size());
    items.emplace_back();
    items.back().id = id;
    return &items.back();
}

void TraceSummary::Add(const TraceRecord& record) {
    // Process and thread together form the key, so equal thread ids in two processes do not share
    // a last call or socket.
    const std::pair<unsigned long, unsigned long> key{record.processId, record.threadId};
    Context* context = nullptr;
    const auto found = contexts_.find(key);
    if (found != contexts_.end()) {
        context = &found->second;
    } else if (contexts_.size() < kSummaryIdsCounted) {
        // Past the limit, context stays null: a dump of such a thread is not tied to a socket, and
        // its errors show no call.
        context = &contexts_[key];
    }
    long long named = 0;
    const bool namesSocket = !record.IsDump() && NamedSocket(record.text, named);
    // A dump names no socket itself; it is counted to the one named by the message just before it
    // on the same thread. Messages of other threads in between do not matter.
    const bool socketDump = record.IsDump() && context != nullptr && context->afterSocket;
    const long long socketId = namesSocket ? named : (context != nullptr ? context->socket : 0);
    const std::string time = TimeOfDay(record.time);

    // Runs before the context is updated below, so an error whose level also has CALL is shown
    // with the call before it, not with itself.
    if (IsErrorLevel(record.level)) AddError(record, context, named, namesSocket);

    Process* process = FindOrAdd(processes_, processIndex_, record.processId, kSummaryProcesses);
    if (process == nullptr) {
        // A process past the limit gets no thread or socket entries; its messages are just
        // counted.
        otherProcesses_.Add(record.processId);
    } else {
        process->span.Add(record);
        Thread* thread =
            FindOrAdd(process->threads, process->threadIndex, record.threadId, kSummaryThreads);
        if (thread == nullptr) {
            process->otherThreads.Add(record.threadId);
        } else {
            thread->span.Add(record);
            if (IsCallLevel(record.level)) {
                thread->calls.Add(time + ' ' + ShownMessageText(record.text));
            }
        }
        if (namesSocket || socketDump) {
            Socket* socket =
                FindOrAdd(process->sockets, process->socketIndex, socketId, kSummarySockets);
            if (socket == nullptr) {
                process->otherSockets.Add(socketId);
            } else {
                socket->span.Add(record);
                if (std::find(socket->threads.begin(), socket->threads.end(), record.threadId) !=
                    socket->threads.end()) {
                } else if (socket->threads.size() < kSummaryThreads) {
                    socket->threads.push_back(record.threadId);
                } else {
                    // Grows with each message from an unlisted thread, so it does not give a
                    // number of threads. Write tests it only against zero.
                    ++socket->moreThreads;
                }
                socket->messages.Add(time + " [" + std::to_string(record.threadId) + "] " +
                                     ShownLogText(record.Label()) + ": " +
                                     ShownMessageText(record.text));
            }
        }
    }
    if (context != nullptr) {
        if (IsCallLevel(record.level)) context->call = time + ' ' + ShownMessageText(record.text);
        // Holds for one record: a dump clears it too, so a second dump in a row is not counted to
        // the socket. context->socket and hasSocket stay, for the errors that follow.
        context->afterSocket = namesSocket;
        if (namesSocket) {
            context->socket = named;
            context->hasSocket = true;
        }
    }
}

void TraceSummary::AddError(const TraceRecord& record, const Context* context, long long named,
                            bool namesSocket) {
    ++errorMessages_;
    // The key has the whole text, while the shown form may be cut, so two entries can look alike
    // and differ further on.
    std::string key = record.Label() + ": " + record.text;
    const auto found = errorIndex_.find(key);
    ErrorText* error = nullptr;
    if (found != errorIndex_.end()) {
        error = &errors_[found->second];
    } else if (errors_.size() < kSummaryErrorTexts) {
        errorIndex_.emplace(key, errors_.size());
        errors_.emplace_back();
        error = &errors_.back();
        error->shown = ShownLogText(record.Label()) + ": " + ShownMessageText(record.text);
        error->processId = record.processId;
        error->threadId = record.threadId;
        // The socket comes from the error's own text, or else is the last one its thread named.
        // Like the ids and the call, it is fixed by the first message with this text.
        if (namesSocket) {
            error->socket = std::to_string(named);
        } else if (context != nullptr && context->hasSocket) {
            error->socket = std::to_string(context->socket);
        } else {
            error->socket = "none";
        }
        if (context != nullptr) error->call = context->call;
    } else {
        // Further texts are kept as hashes, so long messages do not add to the memory used.
        otherErrors_.Add(std::hash<std::string>()(key));
        return;
    }
    // A count of 0 marks an entry just made, whose times are still to be set.
    if (error->count == 0 || record.time < error->first) error->first = record.time;
    if (error->count == 0 || record.time > error->last) error->last = record.time;
    ++error->count;
    if (error->threads.size() < kSummaryThreads) {
        error->threads.insert({record.processId, record.threadId});
    } else if (error->threads.count({record.processId, record.threadId}) == 0) {
        error->moreThreads = true;
    }
}

void TraceSummary::WriteErrors(const Sink& sink) const {
    if (errorMessages_ == 0) {
        sink("errors: none\n");
        return;
    }
    // Adds the texts listed and the distinct ones past the limit; the latter may be a lower bound,
    // hence "at least".
    const std::size_t texts = errors_.size() + otherErrors_.ids.size();
    sink("errors: " + Counted(errorMessages_, "message") + " of level SEVERE or ERROR, " +
         (otherErrors_.atLeast ? "at least " : "") + Counted(texts, "distinct text") + "\n");
    for (const ErrorText& error : errors_) {
        sink("  " + std::to_string(error.count) + " x " + error.shown + '\n');
        const std::string threads = (error.moreThreads ? "more than " : "") +
                                    Counted(error.threads.size(), "thread");
        sink("      from " + ShownLogText(TimeOfDay(error.first)) + " to " +
             ShownLogText(TimeOfDay(error.last)) + " on " + threads + "; the first on " +
             Ids(error.processId, error.threadId) + ", socket " + error.socket + '\n');
        sink("      in the call: " + (error.call.empty() ? std::string("none") : error.call) +
             '\n');
    }
    if (otherErrors_.messages > 0) {
        sink("  ... " + std::string(otherErrors_.atLeast ? "at least " : "") +
             std::to_string(otherErrors_.ids.size()) + " more distinct texts, " +
             Counted(otherErrors_.messages, "message") + " ...\n");
    }
}

std::string TraceSummary::Text(const std::string& logName, const TraceLogCounts& counts) const {
    std::string out;
    // Gathers in one string what Write would pass on piece by piece, so the whole summary is in
    // memory at once.
    Write(logName, counts, [&out](const std::string& line) { out += line; });
    return out;
}

void TraceSummary::Write(const std::string& logName, const TraceLogCounts& counts,
                         const Sink& sink) const {
    std::string head = "trace log " + ShownLogText(logName) + ": " +
                       Counted(counts.lines, "line") + ", " + Counted(counts.messages, "message") +
                       " (" + Counted(counts.dumps, "dump") + "), " +
                       Counted(counts.malformed, "malformed line") + " skipped";
    if (counts.malformed > 0) {
        head += " (the first is line " + std::to_string(counts.firstMalformedLine) + ")";
    }
    sink(head + '\n');
    // The first record added creates a process entry, so an empty list means there were no
    // messages.
    if (processes_.empty()) {
        sink("no messages\n");
        return;
    }
    WriteErrors(sink);

    const auto spanText = [](const Span& span) {
        return Counted(span.messages, "message") + " from " + ShownLogText(span.first) + " to " +
               ShownLogText(span.last);
    };
    const auto writeLabels = [&sink](const char* indent, const Span& span) {
        for (const auto& entry : span.labels) {
            std::string label = ShownLogText(entry.first.second);
            // Short labels are padded so that the counts line up with those of "other labels";
            // longer ones are not cut.
            if (label.size() < 20) label.resize(20, ' ');
            sink(indent + label + ' ' + std::to_string(entry.second) + '\n');
        }
        if (span.otherLabels > 0) {
            sink(std::string(indent) + "other labels         " + std::to_string(span.otherLabels) +
                 '\n');
        }
    };
    const auto others = [](const auto& other, const char* noun) {
        std::string count = Counted(other.ids.size(), noun);
        // Puts the word after the number: "3 threads" becomes "3 more threads".
        count.insert(count.find(' '), " more");
        return std::string(other.atLeast ? "at least " : "") + count + ", " +
               Counted(other.messages, "message");
    };
    for (const Process& process : processes_) {
        sink("process " + std::to_string(process.id) + ": " + spanText(process.span) + '\n');
        writeLabels("  ", process.span);
        for (const Thread& thread : process.threads) {
            sink("  thread " + std::to_string(thread.id) + ": " + spanText(thread.span) + '\n');
            writeLabels("    ", thread.span);
            if (thread.calls.empty()) {
                sink("    calls in order: none\n");
                continue;
            }
            sink("    calls in order:\n");
            thread.calls.Write("      ", "calls", sink);
        }
        if (process.otherThreads.messages > 0) {
            sink("  ... " + others(process.otherThreads, "thread") + " ...\n");
        }
        for (const Socket& socket : process.sockets) {
            std::string line = "  socket " + std::to_string(socket.id) + ": " +
                               spanText(socket.span) +
                               (socket.threads.size() == 1 && socket.moreThreads == 0
                                    ? ", on thread "
                                    : ", on threads ");
            for (std::size_t i = 0; i < socket.threads.size(); ++i) {
                line += (i == 0 ? "" : ", ") + std::to_string(socket.threads[i]);
            }
            if (socket.moreThreads > 0) line += " and others";
            sink(line + '\n');
            writeLabels("    ", socket.span);
            sink("    messages in order:\n");
            socket.messages.Write("      ", "messages", sink);
        }
        if (process.otherSockets.messages > 0) {
            sink("  ... " + others(process.otherSockets, "socket") + " ...\n");
        }
    }
    if (otherProcesses_.messages > 0) {
        sink("... " + others(otherProcesses_, "process") + " ...\n");
    }
}

}  // namespace xohost
