// The summary of a log, checked whole: processes, threads and sockets in the
// order of their first message, lines per level and component, first and last
// times, the calls of each thread and the messages of each socket in order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "trace_log_reader.h"
#include "trace_summary.h"

using xohost::ShownLogText;
using xohost::TraceLogReader;
using xohost::TraceRecord;
using xohost::TraceSummary;

namespace {

std::string SummaryOf(const std::string& log) {
    auto at = std::make_shared<std::size_t>(0);
    TraceLogReader reader([log, at](char* buffer, std::size_t size) {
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
    EXPECT_EQ(SummaryOf(log),
              "trace log test.log: 17 lines, 13 messages (3 dumps), 1 malformed line skipped (the first is line 8)\n"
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

TEST(TraceSummary, ShowsHostileTextAsPlainCharacters) {
    const std::string log =
        "2026-12-22 16:42:07.100 [1/2] DVNET CALL NET: \x1b[2J\tend\xe9\x7f\\n\n";
    EXPECT_EQ(SummaryOf(log),
              "trace log test.log: 1 line, 1 message (0 dumps), 0 malformed lines skipped\n"
              "process 1: 1 message from 2026-12-22 16:42:07.100 to 2026-12-22 16:42:07.100\n"
              "  CALL NET             1\n"
              "  thread 2: 1 message from 2026-12-22 16:42:07.100 to 2026-12-22 16:42:07.100\n"
              "    CALL NET             1\n"
              "    calls in order:\n"
              "      16:42:07.100 \\x1B[2J\\tend\\xE9\\x7F\\n\n");
    EXPECT_EQ(ShownLogText("a\x01\x1b\t\x80\xff\\z"), "a\\x01\\x1B\\t\\x80\\xFF\\z");
}

TEST(TraceSummary, SaysSoWhenTheLogHasNoMessage) {
    EXPECT_EQ(SummaryOf(""),
              "trace log test.log: 0 lines, 0 messages (0 dumps), 0 malformed lines skipped\n"
              "no messages\n");
    EXPECT_EQ(SummaryOf("x\ny\n"),
              "trace log test.log: 2 lines, 0 messages (0 dumps), 2 malformed lines skipped (the "
              "first is line 1)\nno messages\n");
}

}  // namespace
