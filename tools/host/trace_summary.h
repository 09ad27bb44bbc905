// The summary that `xodvnt-host trace LOG` prints. It opens with the errors
// (each distinct SEVERE or ERROR text with its count, first and last time,
// thread, socket and the call it happened in), then for each process, thread
// and socket of the log its lines per level and component, its first and
// last time, a thread's calls (CALL lines) and a socket's messages. Whatever
// the log's size, it keeps a bounded amount: counts always, the text of the
// first and last few lines of each list, and says how many it left out.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trace_log_reader.h"
#include "trace_record.h"

namespace xohost {

// What the summary keeps at most: beyond these it counts and says "N more".
constexpr std::size_t kSummaryLinesAtEachEnd = 10;  // of a thread's calls, a socket's messages
constexpr std::size_t kSummaryErrorTexts = 32;      // distinct error texts
constexpr std::size_t kSummaryProcesses = 16;       // processes shown
constexpr std::size_t kSummaryThreads = 32;         // threads shown per process
constexpr std::size_t kSummarySockets = 32;         // sockets shown per process
constexpr std::size_t kSummaryLabels = 16;          // labels counted apart per list
constexpr std::size_t kSummaryTextBytes = 240;      // of a message's text, before escaping
constexpr std::size_t kSummaryIdsCounted = 65536;   // distinct ids counted past the shown ones

// Log text as a terminal may show it: control characters and bytes above
// 0x7E as \xNN (a tab as \t), so that a hostile log cannot drive the terminal.
std::string ShownLogText(std::string_view text);
// The same for a message's text, cut after kSummaryTextBytes bytes with
// " [N more bytes]".
std::string ShownMessageText(std::string_view text);

class TraceSummary {
public:
    // Receives the summary a line at a time, each with its line break.
    using Sink = std::function<void(const std::string& line)>;

    void Add(const TraceRecord& record);
    // Writes the summary, `logName` in its first line.
    void Write(const std::string& logName, const TraceLogCounts& counts, const Sink& sink) const;
    // The same, as one text (for a log known to be small).
    std::string Text(const std::string& logName, const TraceLogCounts& counts) const;

private:
    // The first and the last kSummaryLinesAtEachEnd lines of a list, and how
    // many there were.
    class KeptLines {
    public:
        void Add(std::string line);
        void Write(const std::string& indent, const char* noun, const Sink& sink) const;
        bool empty() const { return total_ == 0; }

    private:
        std::vector<std::string> first_;
        std::vector<std::string> last_;  // a ring once full; next_ is its oldest
        std::size_t next_ = 0;
        std::size_t total_ = 0;
    };
    // What every process, thread and socket counts of its messages.
    struct Span {
        std::string first;
        std::string last;
        std::size_t messages = 0;
        std::map<std::pair<int, std::string>, std::size_t> labels;  // by level rank, label
        std::size_t otherLabels = 0;  // messages of labels past kSummaryLabels
        void Add(const TraceRecord& record);
    };
    // Ids past the shown ones: how many distinct, and their messages.
    template <typename Id>
    struct Others {
        std::set<Id> ids;
        bool atLeast = false;  // more ids than kSummaryIdsCounted
        std::size_t messages = 0;
        void Add(Id id);
    };
    struct Thread {
        unsigned long id = 0;
        Span span;
        KeptLines calls;
    };
    struct Socket {
        long long id = 0;
        Span span;
        std::vector<unsigned long> threads;  // the first few
        std::size_t moreThreads = 0;
        KeptLines messages;
    };
    struct Process {
        unsigned long id = 0;
        Span span;
        std::vector<Thread> threads;
        std::vector<Socket> sockets;
        std::map<unsigned long, std::size_t> threadIndex;
        std::map<long long, std::size_t> socketIndex;
        Others<unsigned long> otherThreads;
        Others<long long> otherSockets;
    };
    // What a thread did last, for the errors and a dump's socket: kept for
    // every thread, shown or not, up to kSummaryIdsCounted of them.
    struct Context {
        std::string call;  // "<time> <text>" of its last CALL line, shown
        bool afterSocket = false;  // its last message named a socket
        long long socket = 0;
        bool hasSocket = false;  // some message of it named a socket
    };
    struct ErrorText {
        std::string shown;  // "ERROR NET: text", shown
        std::size_t count = 0;
        std::string first;
        std::string last;
        unsigned long processId = 0;  // of the first
        unsigned long threadId = 0;
        std::string socket;  // of the first: "132", or "none"
        std::string call;    // of the first: shown, or empty
        std::set<std::pair<unsigned long, unsigned long>> threads;
        bool moreThreads = false;
    };

    void AddError(const TraceRecord& record, const Context* context, long long named,
                  bool namesSocket);
    void WriteErrors(const Sink& sink) const;

    std::vector<Process> processes_;
    std::map<unsigned long, std::size_t> processIndex_;
    Others<unsigned long> otherProcesses_;
    std::map<std::pair<unsigned long, unsigned long>, Context> contexts_;
    std::vector<ErrorText> errors_;
    std::map<std::string, std::size_t> errorIndex_;
    std::size_t errorMessages_ = 0;
    // Texts past kSummaryErrorTexts: their messages, and the texts told
    // apart by a hash of each, up to kSummaryIdsCounted of them.
    Others<std::size_t> otherErrors_;
};

}  // namespace xohost
