// The summary that `xodvnt-host trace LOG` prints: for each process, thread
// and socket of a log, its lines per level and component and its first and
// last time; for a thread its calls (CALL lines) in order, for a socket its
// messages in order.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "trace_log_reader.h"
#include "trace_record.h"

namespace xohost {

// Log text as a terminal may show it: control characters and bytes above
// 0x7E as \xNN (a tab as \t), so that a hostile log cannot drive the terminal.
std::string ShownLogText(const std::string& text);

class TraceSummary {
public:
    void Add(const TraceRecord& record);
    // The whole summary, `logName` in its first line.
    std::string Text(const std::string& logName, const TraceLogCounts& counts) const;

private:
    // What every process, thread and socket counts of its messages.
    struct Span {
        std::string first;
        std::string last;
        std::size_t messages = 0;
        std::map<std::pair<int, std::string>, std::size_t> labels;  // by level rank, label
        void Add(const TraceRecord& record);
    };
    struct Thread {
        unsigned long id = 0;
        Span span;
        std::vector<std::string> calls;
        // The socket its last message named: a dump right after it is that
        // socket's transfer.
        bool afterSocket = false;
        long long socket = 0;
    };
    struct Socket {
        long long id = 0;
        Span span;
        std::vector<unsigned long> threads;
        std::vector<std::string> messages;
    };
    struct Process {
        unsigned long id = 0;
        Span span;
        std::vector<Thread> threads;
        std::vector<Socket> sockets;
        std::map<unsigned long, std::size_t> threadIndex;
        std::map<long long, std::size_t> socketIndex;
        Thread& ThreadOf(unsigned long id);
        Socket& SocketOf(long long id);
    };

    // "<what>: N messages from <first> to <last>", no line break.
    static void AppendSpan(std::string& out, const std::string& what, const Span& span);

    std::vector<Process> processes_;
    std::map<unsigned long, std::size_t> processIndex_;
};

}  // namespace xohost
