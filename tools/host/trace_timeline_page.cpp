#include "trace_timeline_page.h"

#include <cstdio>

#include "trace_timeline_assets.h"

namespace xohost {
namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04X", unsigned(byte));
    out += escaped;
}

}  // namespace

std::string ScriptSafeJson(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E || c == '<' || c == '>' || c == '&') {
            AppendEscapedByte(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (byte < 0x20 || byte > 0x7E) {
                char escaped[12];
                std::snprintf(escaped, sizeof(escaped), "&#x%X;", byte < 0x20 ? 0xFFFDu : byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

void TimelinePage::Begin(const std::string& logName) {
    std::string head = kPageHead;
    const std::string name = HtmlText(logName);
    for (std::size_t at = head.find("@LOG@"); at != std::string::npos;
         at = head.find("@LOG@", at + name.size())) {
        head.replace(at, 5, name);
    }
    sink_(head);
}

void TimelinePage::Add(const TraceRecord& record) {
    std::string item = first_ ? "[" : ",\n[";
    first_ = false;
    item += std::to_string(record.processId) + ',' + std::to_string(record.threadId) + ',' +
            ScriptSafeJson(record.time) + ',' + ScriptSafeJson(record.module) + ',' +
            ScriptSafeJson(record.level) + ',' + ScriptSafeJson(record.component) + ',' +
            ScriptSafeJson(record.text) + ",[";
    for (std::size_t i = 0; i < record.rows.size(); ++i) {
        if (i > 0) item += ',';
        item += ScriptSafeJson(record.rows[i]);
    }
    item += "]]";
    sink_(item);
}

void TimelinePage::End(const TraceLogCounts& counts) {
    sink_("\n]</script>\n<script type=\"application/json\" id=\"trace-counts\">{\"lines\":" +
          std::to_string(counts.lines) + ",\"messages\":" + std::to_string(counts.messages) +
          ",\"dumps\":" + std::to_string(counts.dumps) +
          ",\"malformed\":" + std::to_string(counts.malformed) + "}</script>\n");
    sink_(kPageScript);
}

}  // namespace xohost
