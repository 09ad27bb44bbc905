// The log in the Trace Event Format, checked whole on a small log: lanes
// named, a call as a complete event up to its thread's last line before the
// next call, every other message an instant event, text escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_chrome_events.h"
#include "trace_record.h"

using xohost::ChromeTraceWriter;
using xohost::TimeInMilliseconds;
using xohost::TraceRecord;

namespace {

// Only the seconds and milliseconds vary, so "07.103" gives 2026-12-22 16:42:07.103. A DUMP record
// gets an empty component, the same shape the reader gives a parsed DUMP line.
TraceRecord Message(const char* time, unsigned long thread, const char* level, std::string text) {
    TraceRecord record;
    record.time = std::string("2026-12-22 16:42:") + time;
    record.processId = 1100;
    record.threadId = thread;
    record.module = "DVNET";
    record.level = level;
    record.component = std::string(level) == "DUMP" ? "" : "NET";
    record.text = std::move(text);
    return record;
}

// The writer hands its output to the callback in pieces, so they are joined here and the result
// can be compared as one string. Begin and End write the frame around the events and must enclose
// the Add calls.
std::string EventsOf(const std::vector<TraceRecord>& records) {
    std::string out;
    ChromeTraceWriter writer([&out](const std::string& piece) { out += piece; });
    writer.Begin();
    for (const TraceRecord& record : records) writer.Add(record);
    writer.End();
    return out;
}

// The ERROR line is stamped 07.102 but added after the 07.103 line, and the events keep that
// order. OpenDevice comes out after both instants because its length is not known until later
// lines of thread 1104 have been seen.
TEST(ChromeTrace, WritesCallsAsSpansAndTheRestAsInstants) {
    const std::string events = EventsOf({
        Message("07.100", 1104, "CALL", "XoNet:: OpenDevice IP[127.0.0.1]"),
        Message("07.103", 1104, "DATA", "XoNet:: SendDevice Sock[5] WriteSize[5]"),
        Message("07.102", 1108, "ERROR", "</script>\"\\\x01\xe9"),
        Message("07.110", 1104, "CALL", "XoNet:: CloseDevice"),
    });
    // Each expected stamp adds the last five digits: t + "03000" is 1797957727103000, which is
    // 07.103.
    const std::string t = "17979577271";  // 2026-12-22 16:42:07.1 in microseconds, less 5 digits
    // OpenDevice runs from 07.100 to 07.103, so its dur is 3000 microseconds; the line of thread
    // 1108 does not count towards it. CloseDevice has no later line and gets 0.
    EXPECT_EQ(events,
              "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n"
              "{\"name\":\"process_name\",\"ph\":\"M\",\"ts\":0,\"pid\":1100,\"tid\":0,\"args\":{\"name\":\"process 1100\"}},\n"
              "{\"name\":\"thread_name\",\"ph\":\"M\",\"ts\":0,\"pid\":1100,\"tid\":1104,\"args\":{\"name\":\"thread 1104\"}},\n"
              "{\"name\":\"DATA NET: XoNet:: SendDevice Sock[5] WriteSize[5]\",\"cat\":\"DATA NET\",\"ph\":\"i\",\"s\":\"t\",\"ts\":" + t + "03000,\"pid\":1100,\"tid\":1104,\"args\":{\"text\":\"XoNet:: SendDevice Sock[5] WriteSize[5]\"}},\n"
              "{\"name\":\"thread_name\",\"ph\":\"M\",\"ts\":0,\"pid\":1100,\"tid\":1108,\"args\":{\"name\":\"thread 1108\"}},\n"
              "{\"name\":\"ERROR NET: \\u003C/script\\u003E\\\"\\\\\\u0001\\u00E9\",\"cat\":\"ERROR NET\",\"ph\":\"i\",\"s\":\"t\",\"ts\":" + t + "02000,\"pid\":1100,\"tid\":1108,\"args\":{\"text\":\"\\u003C/script\\u003E\\\"\\\\\\u0001\\u00E9\"}},\n"
              "{\"name\":\"XoNet:: OpenDevice IP[127.0.0.1]\",\"cat\":\"CALL NET\",\"ph\":\"X\",\"ts\":" + t + "00000,\"dur\":3000,\"pid\":1100,\"tid\":1104},\n"
              "{\"name\":\"XoNet:: CloseDevice\",\"cat\":\"CALL NET\",\"ph\":\"X\",\"ts\":" + t + "10000,\"dur\":0,\"pid\":1100,\"tid\":1104}\n"
              "]}\n");
}

// The blank line is expected: the opening ends in a line break and the closing part starts with
// one, while events are separated by a comma and a break.
TEST(ChromeTrace, AnEmptyLogIsAnEmptyListOfEvents) {
    EXPECT_EQ(EventsOf({}), "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n\n]}\n");
}

TEST(TraceRecordTime, ReadsTheWrittenTimeAsMilliseconds) {
    struct Case {
        const char* time;
        bool ok;
        long long milliseconds;
    } cases[] = {
        {"1970-01-01 00:00:00.000", true, 0},
        {"2026-12-22 16:42:07.123", true, 1797957727123LL},
        {"2024-02-29 23:59:59.999", true, 1709251199999LL},  // a leap day
        {"2026-13-01 00:00:00.000", false, 0},
        {"2026-12-22 24:00:00.000", false, 0},
        {"2026-12-22 16:42:07.12x", false, 0},
        {"2026-12-22 16:42:07", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Starts at -1 so that the 1970 case, whose right answer is 0, passes only if the function
        // really stores a value.
        long long milliseconds = -1;
        EXPECT_EQ(TimeInMilliseconds(c.time, milliseconds), c.ok);
        if (c.ok) {
            EXPECT_EQ(milliseconds, c.milliseconds);
        }
    }
}

}  // namespace
