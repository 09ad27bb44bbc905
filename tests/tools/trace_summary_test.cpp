// The summary of a log, checked whole: processes, threads and sockets in the
// order of their first message, lines per level and component, first and last
// times, the calls of each thread and the messages of each socket in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "trace_log_reader.h"
#include "trace_summary.h"

using xohost::ShownLogText;
using xohost::TraceLogReader;
using xohost::TraceRecord;
using xohost::TraceSummary;

namespace {

// Runs the whole path from log text through the reader to the finished summary. Text is called
// after the loop because the reader's counts cover the entire log only once Next has returned
// false.
std::string SummaryOf(const std::string& log) {
    // The read position is shared through a pointer because the lambda captures by value and is
    // not mutable, so it could not advance a plain captured number.
    auto at = std::make_shared<std::size_t>(0);
    TraceLogReader reader([log, at](char* buffer, std::size_t size) {
        // At the end of the log this is 0, which tells the reader that no more input follows.
        const std::size_t n = std::min(size, log.size() - *at);
        std::memcpy(buffer, log.data() + *at, n);
        *at += n;
        return n;
    });
    TraceSummary summary;
    TraceRecord record;
    while (reader.Next(record)) summary.Add(record);
    return summary.Text("test.log", reader.counts());
}

TEST(TraceSummary, GroupsByProcessThreadAndSocket) {
    // The 17 lines are 13 messages, 3 dump rows that belong to their DUMP lines, and the one
    // malformed line, which is the eighth.
    const std::string log =
        "2026-12-22 16:42:07.100 [1100/1104] DVNET CALL NET: XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]\n"
        "2026-12-22 16:42:07.101 [1100/1104] DVNET CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\n"
        "2026-12-22 16:42:07.102 [2200/2204] DVNET SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----\n"
        "2026-12-22 16:42:07.103 [1100/1104] DVNET DATA NET: XoNet:: SendDevice Sock[132] WriteSize[5]\n"
        // Another thread's line between a transfer and its dump.
        "2026-12-22 16:42:07.104 [1100/1108] DVNET ERROR NET: XoDvNet:: ReadXoNetDeive Device is not opened\n"
        "2026-12-22 16:42:07.105 [1100/1104] DVNET DUMP: Send size = 5\n"
        "  0000  68 65 6C 6C 6F                                    hello\n"
        "not a line of the log\n"
        // The same socket from a second thread; its dump follows at once.
        "2026-12-22 16:42:07.106 [1100/1108] DVNET DATA NET: XoNet:: ReadDevice Sock[132] ReadSize[1024]\n"
        "2026-12-22 16:42:07.107 [1100/1108] DVNET DUMP: Read size = 2\n"
        "  0000  6F 6B                                             ok\n"
        // A dump after a line that names no socket belongs to no socket.
        "2026-12-22 16:42:07.108 [2200/2204] DVNET DATA NET: XoDvNet:: ReadXoNetDevice --ReadSize[5]--\n"
        "2026-12-22 16:42:07.109 [2200/2204] DVNET DUMP: UDP Receive size = 1\n"
        "  0000  01                                                .\n"
        "2026-12-22 16:42:07.110 [1100/1104] DVNET DATA NET: XoNet:: ReadUDP Sock[-1] ReadSize[256]\n"
        // Written late: the first time is the earliest, not the first line's.
        "2026-12-22 16:42:07.050 [1100/1104] DVNET INFO NET: XoDvNet:: OpenUDPServer Start Port[54926]\n"
        "2026-12-22 16:42:07.111 [1100/1104] DVNET CALL|0x0040 NET: XoNet:: CloseDevice\n";
    // Socket 132 gets the dump of 07.105 although thread 1108 wrote in between, so a dump follows
    // the last transfer of its own thread. The dump of 07.109 is counted for its process and
    // thread but appears under no socket. CALL|0x0040 has a count line of its own, yet CloseDevice
    // is still listed among the calls. The line stamped 07.050 moves the start of process 1100 and
    // thread 1104 back. Counts are listed by seriousness, not by first appearance: ERROR stands
    // above CALL although a CALL came first.
    EXPECT_EQ(SummaryOf(log),
              "trace log test.log: 17 lines, 13 messages (3 dumps), 1 malformed line skipped (the first is line 8)\n"
              "errors: 2 messages of level SEVERE or ERROR, 2 distinct texts\n"
              "  1 x SEVERE SNMP: ----- LoadLibrary[DeZaZURA.dll] Error[126] ----\n"
              "      from 16:42:07.102 to 16:42:07.102 on 1 thread; the first on [2200/2204], socket none\n"
              "      in the call: none\n"
              "  1 x ERROR NET: XoDvNet:: ReadXoNetDeive Device is not opened\n"
              "      from 16:42:07.104 to 16:42:07.104 on 1 thread; the first on [1100/1108], socket none\n"
              "      in the call: none\n"
              "process 1100: 10 messages from 2026-12-22 16:42:07.050 to 2026-12-22 16:42:07.111\n"
              "  ERROR NET            1\n"
              "  INFO NET             1\n"
              "  CALL NET             2\n"
              "  CALL|0x0040 NET      1\n"
              "  DATA NET             3\n"
              "  DUMP                 2\n"
              "  thread 1104: 7 messages from 2026-12-22 16:42:07.050 to 2026-12-22 16:42:07.111\n"
              "    INFO NET             1\n"
              "    CALL NET             2\n"
              "    CALL|0x0040 NET      1\n"
              "    DATA NET             2\n"
              "    DUMP                 1\n"
              "    calls in order:\n"
              "      16:42:07.100 XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]\n"
              "      16:42:07.101 XoNet:: OpenDevice IP[127.0.0.1]\n"
              "      16:42:07.111 XoNet:: CloseDevice\n"
              "  thread 1108: 3 messages from 2026-12-22 16:42:07.104 to 2026-12-22 16:42:07.107\n"
              "    ERROR NET            1\n"
              "    DATA NET             1\n"
              "    DUMP                 1\n"
              "    calls in order: none\n"
              "  socket 132: 4 messages from 2026-12-22 16:42:07.103 to 2026-12-22 16:42:07.107, on threads 1104, 1108\n"
              "    DATA NET             2\n"
              "    DUMP                 2\n"
              "    messages in order:\n"
              "      16:42:07.103 [1104] DATA NET: XoNet:: SendDevice Sock[132] WriteSize[5]\n"
              "      16:42:07.105 [1104] DUMP: Send size = 5\n"
              "      16:42:07.106 [1108] DATA NET: XoNet:: ReadDevice Sock[132] ReadSize[1024]\n"
              "      16:42:07.107 [1108] DUMP: Read size = 2\n"
              "  socket -1: 1 message from 2026-12-22 16:42:07.110 to 2026-12-22 16:42:07.110, on thread 1104\n"
              "    DATA NET             1\n"
              "    messages in order:\n"
              "      16:42:07.110 [1104] DATA NET: XoNet:: ReadUDP Sock[-1] ReadSize[256]\n"
              "process 2200: 3 messages from 2026-12-22 16:42:07.102 to 2026-12-22 16:42:07.109\n"
              "  SEVERE SNMP          1\n"
              "  DATA NET             1\n"
              "  DUMP                 1\n"
              "  thread 2204: 3 messages from 2026-12-22 16:42:07.102 to 2026-12-22 16:42:07.109\n"
              "    SEVERE SNMP          1\n"
              "    DATA NET             1\n"
              "    DUMP                 1\n"
              "    calls in order: none\n");
}

// "2026-12-22 16:42:<second>.<ms>" for the n-th line of a made-up log.
std::string TimeAt(int n) {
    char time[32];
    // n counts milliseconds from 16:10:00.000, so consecutive numbers give consecutive times. For
    // example, 61005 gives 16:11:01.005. The minute stays below 60 as long as n is under 3000000.
    std::snprintf(time, sizeof(time), "2026-12-22 16:%02d:%02d.%03d", 10 + n / 60000,
                  n / 1000 % 60, n % 1000);
    return time;
}

// ids is the process and thread as the log writes them, such as "7/8". The label carries the level
// and, where there is one, the component.
std::string Line(int n, const std::string& ids, const std::string& label, const std::string& text) {
    return TimeAt(n) + " [" + ids + "] DVNET " + label + ": " + text + "\n";
}

// The lines of `summary` that start with `prefix`.
std::vector<std::string> LinesStarting(const std::string& summary, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < summary.size()) {
        // The text must end in a line break, as a summary does: without one, end would be npos,
        // end + 1 would wrap to 0 and the scan would start over.
        const std::size_t end = summary.find('\n', start);
        const std::string line = summary.substr(start, end - start);
        // With position 0, rfind can match only at the start of the line, so this is a prefix
        // test.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The lines under the first `header` line that are indented deeper than it.
std::vector<std::string> LinesAfter(const std::string& summary, const std::string& header) {
    std::vector<std::string> lines;
    // The line break is part of the search, so "calls in order: none" is passed over and the first
    // thread that has calls is found.
    std::size_t start = summary.find(header + "\n");
    // A missing header gives an empty list, which then fails the caller's comparison.
    if (start == std::string::npos) return lines;
    start += header.size() + 1;
    // Entries are indented two blanks deeper than their header: "    calls in order:" has four, so
    // lines are taken while they start with six. The first line with fewer ends the list.
    const std::string indent(header.find_first_not_of(' ') + 2, ' ');
    while (start < summary.size() && summary.compare(start, indent.size(), indent) == 0) {
        const std::size_t end = summary.find('\n', start);
        lines.push_back(summary.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The connect error occurs at 1, 5 and 6 ms on threads 8 and 9, which makes one entry with a count
// of 3; its call and thread are those of the first occurrence. The recv error names no socket
// itself and takes 132 from the line thread 9 wrote before it. Its call is none because the first
// CALL on thread 9 comes only at 4 ms, and the earlier one on thread 8 does not count.
TEST(TraceSummary, OpensWithEachDistinctErrorItsCallAndItsSocket) {
    const std::string log =
        Line(0, "7/8", "CALL NET", "XoNet:: OpenDevice IP[127.0.0.1]") +
        Line(1, "7/8", "ERROR NET", "XoNet:: OpenDevice connect Error[10061]") +
        Line(2, "7/9", "DATA NET", "XoNet:: ReadDevice Sock[132] ReadSize[1024]") +
        Line(3, "7/9", "ERROR NET", "XoNet:: ReadDevice recv ErrorCode[-1], LastError[10054]") +
        Line(4, "7/9", "CALL NET", "XoNet:: OpenDevice IP[127.0.0.1]") +
        Line(5, "7/9", "ERROR NET", "XoNet:: OpenDevice connect Error[10061]") +
        Line(6, "7/8", "ERROR NET", "XoNet:: OpenDevice connect Error[10061]");
    const std::string summary = SummaryOf(log);
    const std::string expected =
        "trace log test.log: 7 lines, 7 messages (0 dumps), 0 malformed lines skipped\n"
        "errors: 4 messages of level SEVERE or ERROR, 2 distinct texts\n"
        "  3 x ERROR NET: XoNet:: OpenDevice connect Error[10061]\n"
        "      from 16:10:00.001 to 16:10:00.006 on 2 threads; the first on [7/8], socket none\n"
        "      in the call: 16:10:00.000 XoNet:: OpenDevice IP[127.0.0.1]\n"
        "  1 x ERROR NET: XoNet:: ReadDevice recv ErrorCode[-1], LastError[10054]\n"
        "      from 16:10:00.003 to 16:10:00.003 on 1 thread; the first on [7/9], socket 132\n"
        "      in the call: none\n"
        "process 7: ";
    // Only the start of the summary is compared. Ending the expected text with the process heading
    // also proves that no further error entry follows.
    EXPECT_EQ(summary.substr(0, expected.size()), expected) << summary;
}

TEST(TraceSummary, KeepsTheFirstAndLastLinesOfEachListAndCountsTheRest) {
    // One thread with 25 calls, 40 error texts, one socket with 30
    // messages, 40 threads, a call of 16 KiB.
    std::string log;
    // n numbers the lines across all the loops: calls 0 to 24, errors 25 to 64, socket messages 65
    // to 94, the other threads 95 to 134 and the long call 135. The times expected below are
    // worked out from these numbers.
    int n = 0;
    for (int i = 0; i < 25; ++i) log += Line(n++, "1/2", "CALL NET", "call " + std::to_string(i));
    for (int i = 0; i < 40; ++i) {
        log += Line(n++, "1/2", "ERROR NET", "failure " + std::to_string(i));
    }
    for (int i = 0; i < 30; ++i) {
        log += Line(n++, "1/2", "DATA NET", "Sock[5] step " + std::to_string(i));
    }
    for (int i = 0; i < 40; ++i) {
        // Each thread writes a single line, so the number of threads left out equals the number of
        // their messages.
        log += Line(n++, "1/" + std::to_string(100 + i), "INFO NET", "hello");
    }
    // This is the 26th call of thread 2 and the last line of the log, so it falls among the last
    // calls that are kept.
    log += Line(n++, "1/2", "CALL NET", std::string(16000, 'x'));
    const std::string summary = SummaryOf(log);

    std::vector<std::string> calls;
    // substr(11) drops the date and the blank after it, as entries in the lists show only the time
    // of day.
    for (int i = 0; i < 10; ++i) calls.push_back("      " + TimeAt(i).substr(11) + " call " + std::to_string(i));
    // Of 26 calls the first ten and the last ten stay, which leaves out calls 10 to 15.
    calls.push_back("      ... 6 more calls ...");
    for (int i = 16; i < 25; ++i) calls.push_back("      " + TimeAt(i).substr(11) + " call " + std::to_string(i));
    // A long text is cut to 240 bytes, and the rest is given as a number: 16000 - 240 = 15760.
    calls.push_back("      " + TimeAt(n - 1).substr(11) + ' ' + std::string(240, 'x') +
                    " [15760 more bytes]");
    EXPECT_EQ(LinesAfter(summary, "    calls in order:"), calls) << summary;

    const std::vector<std::string> errors = LinesStarting(summary, "  1 x ERROR NET: failure ");
    // Distinct errors are handled differently from calls: the first 32 are kept and none from the
    // end. ASSERT stops the test here, since front and back need a list that is not empty.
    ASSERT_EQ(errors.size(), 32u) << summary;
    EXPECT_EQ(errors.front(), "  1 x ERROR NET: failure 0");
    EXPECT_EQ(errors.back(), "  1 x ERROR NET: failure 31");
    // The heading still counts all 40 errors, including the 8 whose texts are left out.
    EXPECT_EQ(LinesStarting(summary, "errors: "),
              std::vector<std::string>{"errors: 40 messages of level SEVERE or ERROR, 40 distinct texts"});
    // The blank after the dots' two-blank indent matters: the marks inside the call and message
    // lists are indented by six and do not match this prefix. There are 41 threads, thread 2 and
    // the 40 others, so 9 are left out after 32.
    EXPECT_EQ(LinesStarting(summary, "  ... "),
              (std::vector<std::string>{"  ... 8 more distinct texts, 8 messages ...",
                                        "  ... 9 more threads, 9 messages ..."}));
    EXPECT_EQ(LinesStarting(summary, "  thread ").size(), 32u);
    const std::vector<std::string> messages = LinesAfter(summary, "    messages in order:");
    // Ten first messages, one mark and ten last ones make 21. The indexes used below rely on this
    // size.
    ASSERT_EQ(messages.size(), 21u) << summary;
    EXPECT_EQ(messages[9], "      " + TimeAt(74).substr(11) + " [2] DATA NET: Sock[5] step 9");
    EXPECT_EQ(messages[10], "      ... 10 more messages ...");
    EXPECT_EQ(messages[11], "      " + TimeAt(85).substr(11) + " [2] DATA NET: Sock[5] step 20");
}

TEST(TraceSummary, ShowsHostileTextAsPlainCharacters) {
    // The text holds an escape byte, a tab, two bytes outside printable ASCII, and a backslash
    // followed by the letter n; only the final line break ends the line.
    const std::string log =
        "2026-12-22 16:42:07.100 [1/2] DVNET CALL NET: \x1b[2J\tend\xe9\x7f\\n\n";
    EXPECT_EQ(SummaryOf(log),
              "trace log test.log: 1 line, 1 message (0 dumps), 0 malformed lines skipped\n"
              "errors: none\n"
              "process 1: 1 message from 2026-12-22 16:42:07.100 to 2026-12-22 16:42:07.100\n"
              "  CALL NET             1\n"
              "  thread 2: 1 message from 2026-12-22 16:42:07.100 to 2026-12-22 16:42:07.100\n"
              "    CALL NET             1\n"
              "    calls in order:\n"
              "      16:42:07.100 \\x1B[2J\\tend\\xE9\\x7F\\n\n");
    // Control bytes and bytes from 0x80 up become \x and two upper-case hex digits, and a tab
    // becomes \t. A backslash already in the text is not doubled, so the shown form cannot be
    // turned back into the original bytes with certainty.
    EXPECT_EQ(ShownLogText("a\x01\x1b\t\x80\xff\\z"), "a\\x01\\x1B\\t\\x80\\xFF\\z");
}

TEST(TraceSummary, SaysSoWhenTheLogHasNoMessage) {
    // Without a message, the errors and process sections give way to the single line "no
    // messages".
    EXPECT_EQ(SummaryOf(""),
              "trace log test.log: 0 lines, 0 messages (0 dumps), 0 malformed lines skipped\n"
              "no messages\n");
    // Lines that were read but not understood still count, and the first of them is named; with no
    // malformed line that remark is left out.
    EXPECT_EQ(SummaryOf("x\ny\n"),
              "trace log test.log: 2 lines, 0 messages (0 dumps), 2 malformed lines skipped (the "
              "first is line 1)\nno messages\n");
}

}  // namespace
