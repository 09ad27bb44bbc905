// The timeline page as written: self-contained, and the log's text in it only
// as escaped data, whatever the log holds. (Tests in a real browser draw it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_timeline_page.h"

using xohost::HtmlText;
using xohost::ScriptSafeJson;
using xohost::TimelinePage;
using xohost::TraceLogCounts;
using xohost::TraceRecord;

namespace {

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string PageOf(const std::vector<TraceRecord>& records, const std::string& logName) {
    std::string page;
    TimelinePage writer([&page](const std::string& piece) { page += piece; });
    writer.Begin(logName);
    for (const TraceRecord& record : records) writer.Add(record);
    TraceLogCounts counts;
    counts.lines = counts.messages = records.size();
    writer.End(counts);
    return page;
}

TraceRecord Message(const std::string& text, const std::string& level = "CALL") {
    TraceRecord record;
    record.time = "2026-12-22 16:42:07.123";
    record.processId = 1100;
    record.threadId = 1104;
    record.module = "DVNET";
    record.level = level;
    record.component = level == "DUMP" ? "" : "NET";
    record.text = text;
    return record;
}

TEST(TimelinePage, EscapesTextForScriptAndMarkup) {
    struct Case {
        const char* text;
        const char* json;
        const char* html;
    } cases[] = {
        {"XoNet:: OpenDevice IP[127.0.0.1]", "\"XoNet:: OpenDevice IP[127.0.0.1]\"",
         "XoNet:: OpenDevice IP[127.0.0.1]"},
        {"</script><script>alert(1)</script>",
         "\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)\\u003C/script\\u003E\"",
         "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=x onerror=\"alert('x')\">", "\"\\u003Cimg src=x onerror=\\\"alert('x')\\\"\\u003E\"",
         "&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;"},
        {"<!-- & \\", "\"\\u003C!-- \\u0026 \\\\\"", "&lt;!-- &amp; \\"},
        // Control characters and bytes above 0x7E: the Latin-1 character of the byte.
        {"\t\x01\x7f\xe9\xff", "\"\\u0009\\u0001\\u007F\\u00E9\\u00FF\"",
         "&#xFFFD;&#xFFFD;&#x7F;&#xE9;&#xFF;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScriptSafeJson(c.text), c.json);
        EXPECT_EQ(HtmlText(c.text), c.html);
    }
}

TEST(TimelinePage, FetchesNothingFromAnywhere) {
    TraceRecord dump = Message("Read size = 2", "DUMP");
    dump.rows = {"  0000  6F 6B                                             ok"};
    const std::string page = PageOf({Message("XoNet:: OpenDevice IP[127.0.0.1]"), dump}, "t.log");
    EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
    for (const char* outside : {"://", "url(", "@import", "<link", " src=", "<iframe", "<object",
                                "<embed", "<img", "fetch(", "XMLHttpRequest", "import("}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(CountOf(page, outside), 0u);
    }
    // The script that takes the data, the data and the counts.
    EXPECT_EQ(CountOf(page, "<script"), 3u);
    EXPECT_EQ(CountOf(page, "</script>"), 3u);
    EXPECT_LT(page.find("<script>"), page.find("class=\"trace-chunk\""));
    // A chunk of columns (lanes, times from the first message, labels,
    // texts and a dump's rows by their number in the table of texts, the
    // texts it adds to the table), then the tables they index.
    EXPECT_NE(page.find("\n<script type=\"application/json\" class=\"trace-chunk\">"
                        "[[0,0],[0,0],[0,1],[0,1],[[1,[2]]],"
                        "[\"XoNet:: OpenDevice IP[127.0.0.1]\",\"Read size = 2\","
                        "\"  0000  6F 6B                                             ok\"]]"
                        "</script>\n<script type=\"application/json\" id=\"trace-meta\">"
                        "{\"lines\":2,\"messages\":2,\"dumps\":0,\"malformed\":0,\"drawn\":2,"
                        "\"notDrawn\":0,\"notDrawnFrom\":\"\",\"notDrawnTo\":\"\","
                        "\"notDrawnPerThread\":[],\"base\":1797957727123,\"lanes\":"
                        "[[1100,1104,\"\"]],\"labels\":[[\"DVNET\",\"CALL\",\"NET\",3,1,0],"
                        "[\"DVNET\",\"DUMP\",\"\",5,0,1]],\"ranks\":[\"SEVERE\",\"ERROR\","
                        "\"INFO\",\"CALL\",\"DATA\",\"DUMP\",\"NOTICE\",\"other\"]}</script>\n"
                        "</body>\n</html>\n"),
              std::string::npos)
        << page;
}

TEST(TimelinePage, HostileLogTextNeverBecomesMarkup) {
    const std::string hostile = "</script><img src=x onerror=alert(1)><!--";
    TraceRecord dump = Message(hostile, "DUMP");
    dump.rows = {"  0000  3C 2F  </script>"};
    TraceRecord odd = Message(hostile);
    odd.module = "</style>";
    odd.level = "<b>";
    odd.component = "</title>";
    const std::string page = PageOf({Message(hostile), dump, odd}, "</title><img src=y>.log");
    EXPECT_EQ(CountOf(page, "<img"), 0u);
    EXPECT_EQ(CountOf(page, "<!--"), 0u);
    EXPECT_EQ(CountOf(page, "</script>"), 3u);
    EXPECT_EQ(CountOf(page, "</style>"), 1u);
    EXPECT_EQ(CountOf(page, "</title>"), 1u);
    EXPECT_EQ(CountOf(page, "<b>"), 0u);
    EXPECT_EQ(CountOf(page, "&lt;/title&gt;&lt;img src=y&gt;.log"), 2u);  // the title and the heading
}

TEST(TimelinePage, HoldsABoundedNumberOfMarksAndCountsTheRest) {
    std::string page;
    TimelinePage writer([&page](const std::string& piece) { page += piece; });
    writer.Begin("big.log");
    TraceRecord call = Message("XoNet:: OpenDevice IP[127.0.0.1]");
    for (std::size_t i = 0; i < xohost::kPageMarks; ++i) writer.Add(call);
    TraceRecord late = Message("XoNet:: OpenDevice connect Error[10061]", "ERROR");
    late.time = "2026-12-22 16:42:09.000";
    writer.Add(late);
    late.threadId = 1108;
    writer.Add(late);
    writer.Add(call);
    TraceLogCounts counts;
    counts.lines = counts.messages = xohost::kPageMarks + 3;
    writer.End(counts);
    // A text that comes again is written once.
    EXPECT_EQ(CountOf(page, "\"XoNet:: OpenDevice IP[127.0.0.1]\""), 1u);
    EXPECT_EQ(CountOf(page, "connect Error"), 0u);
    EXPECT_NE(page.find("\"drawn\":" + std::to_string(xohost::kPageMarks) + ",\"notDrawn\":3,"),
              std::string::npos);
    EXPECT_NE(page.find(",\"notDrawn\":3,\"notDrawnFrom\":\"2026-12-22 16:42:07.123\","
                        "\"notDrawnTo\":\"2026-12-22 16:42:09.000\",\"notDrawnPerThread\":"
                        "[[1100,1104,[[1,1],[3,1]]],[1100,1108,[[1,1]]]],\"base\":"),
              std::string::npos);
}

TEST(TimelinePage, SharesTextsThatComeAgainUpToABound) {
    std::vector<TraceRecord> records;
    for (std::size_t i = 0; i < xohost::kPageSharedTexts + 2; ++i) {
        records.push_back(Message("text " + std::to_string(i)));
    }
    records.push_back(Message("text 0"));
    records.push_back(Message("text " + std::to_string(xohost::kPageSharedTexts)));
    records.push_back(Message(std::string(xohost::kPageSharedTextBytes + 1, 'y')));
    records.push_back(Message(std::string(xohost::kPageSharedTextBytes + 1, 'y')));
    const std::string page = PageOf(records, "t.log");
    EXPECT_EQ(CountOf(page, "\"text 0\""), 1u);
    // Past the bound, and for a long text, the text itself each time.
    EXPECT_EQ(CountOf(page, "\"text " + std::to_string(xohost::kPageSharedTexts) + "\""), 2u);
    EXPECT_EQ(CountOf(page, "\"" + std::string(xohost::kPageSharedTextBytes + 1, 'y') + "\""), 2u);
    EXPECT_NE(page.find(",0,"), std::string::npos);
}

TEST(TimelinePage, NamesAProcesssLanesAfterItsProgram) {
    TraceRecord other = Message("XoNet:: OpenDevice IP[127.0.0.1]");
    other.processId = 2200;
    TraceRecord program = Message("program xodvnt-host.exe", "NOTICE");
    program.threadId = 1108;
    // Named also when the line comes after the process's first messages;
    // a notice of another text names nothing.
    const std::string page = PageOf({Message("XoNet:: OpenDevice IP[127.0.0.1]"), other, program,
                                     Message("programs: none", "NOTICE")},
                                    "t.log");
    EXPECT_NE(page.find("\"lanes\":[[1100,1104,\"xodvnt-host.exe\"],[2200,1104,\"\"],"
                        "[1100,1108,\"xodvnt-host.exe\"]],"),
              std::string::npos)
        << page;
}

TEST(TimelinePage, CutsALongTextAndADumpsRowsAndSaysHowMuch) {
    TraceRecord dump = Message("Read size = 65536", "DUMP");
    dump.rows.assign(xohost::kPageDumpRows + 5, "  0000  6F 6B  ok");
    const std::string page =
        PageOf({Message(std::string(xohost::kPageTextBytes + 10, 'x')), dump}, "t.log");
    EXPECT_NE(page.find("\"" + std::string(xohost::kPageTextBytes, 'x') + " [10 more bytes]\""),
              std::string::npos);
    // The rows by their number in the table of texts: a row that comes
    // again is written once.
    EXPECT_EQ(CountOf(page, "\"  0000  6F 6B  ok\""), 1u);
    // (Texts 0 and 1 are the two messages'.)
    std::string rows = "[[1,[";
    for (std::size_t i = 0; i < xohost::kPageDumpRows; ++i) rows += "2,";
    EXPECT_NE(page.find(rows + "3]]],"), std::string::npos);
    EXPECT_NE(page.find(",\"  0000  6F 6B  ok\",\"  ... 5 more rows\"]]"), std::string::npos);
}

}  // namespace
