/*
 * Cuts the bytes a source delivers into lines and groups the lines into records. ReadLine refills
 * one fixed buffer and hands over lines of bounded length; Next sorts each into dump row, message
 * or malformed line and leaves the message grammar to ParseTraceLine. A dump's end shows only when
 * the next message line or the end of the log arrives, so Next runs one record behind: pending_
 * holds the latest message while its rows gather. The line counter therefore runs ahead of the
 * records handed out until Next returns false.
 */
#include "trace_log_reader.h"

#include <cstring>
#include <utility>

#include "trace_line_format.h"

namespace xohost {
namespace {

using xo_trace_line::BitName;

constexpr std::size_t kReadChunk = 64 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A decimal id of 1 to 10 digits that fits 32 bits, at `at`; moves `at` past it.
bool ReadId(std::string_view line, std::size_t& at, unsigned long& id) {
    unsigned long long value = 0;
    const std::size_t start = at;
    // The loop takes at most 11 digits, so the 64-bit value cannot overflow; the eleventh is read
    // just to prove the number too long. 4294967295 passes, 4294967296 fails on its value and
    // 00000000001 on its length.
    while (at < line.size() && IsDigit(line[at]) && at - start < 11) {
        value = value * 10 + unsigned(line[at] - '0');
        ++at;
    }
    if (at == start || at - start > 10 || value > 0xFFFFFFFFull) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

// Names from `names` or hex bits ("0x0040") joined by '|', as XoDbgOut
// writes a TraceWord's half.
template <std::size_t N>
bool IsBitNames(std::string_view token, const BitName (&names)[N]) {
    constexpr std::string_view kPrefix = xo_trace_line::kHexBitsPrefix;
    constexpr std::size_t kHexLength = kPrefix.size() + xo_trace_line::kHexBitsDigits;
    if (token.empty()) return false;
    while (true) {
        const std::size_t bar = token.find(xo_trace_line::kBitSeparator);
        const std::string_view part = token.substr(0, bar);
        // The length is compared first, so the hex loop below never indexes past the end of a
        // short part.
        bool known = part.size() == kHexLength && part.substr(0, kPrefix.size()) == kPrefix;
        for (std::size_t i = kPrefix.size(); known && i < kHexLength; ++i) known = IsHexDigit(part[i]);
        for (const BitName& entry : names) known = known || part == entry.name;
        if (!known) return false;
        if (bar == std::string_view::npos) return true;
        token.remove_prefix(bar + 1);
    }
}

}  // namespace

bool ParseTraceLine(std::string_view line, TraceRecord& record) {
    constexpr std::string_view kTimeShape = xo_trace_line::kTimeShape;
    constexpr std::string_view kSeparator = xo_trace_line::kTextSeparator;
    if (line.size() < kTimeShape.size() + 2) return false;
    for (std::size_t i = 0; i < kTimeShape.size(); ++i) {
        // A 'd' in the shape stands for a digit, any other character for itself. No ranges are
        // checked here, so digits that form no real date still pass.
        const bool ok = kTimeShape[i] == 'd' ? IsDigit(line[i]) : line[i] == kTimeShape[i];
        if (!ok) return false;
    }
    std::size_t at = kTimeShape.size();
    unsigned long processId = 0;
    unsigned long threadId = 0;
    if (line.substr(at, 2) != " [") return false;
    at += 2;
    if (!ReadId(line, at, processId) || at >= line.size() || line[at++] != '/') return false;
    if (!ReadId(line, at, threadId) || line.substr(at, 2) != "] ") return false;
    at += 2;

    const std::size_t moduleEnd = line.find(' ', at);
    if (moduleEnd == std::string_view::npos || moduleEnd == at ||
        moduleEnd - at > xo_trace_line::kMaxModuleLength) {
        return false;
    }
    const std::string_view module = line.substr(at, moduleEnd - at);
    at = moduleEnd + 1;

    // "LEVEL COMPONENT:" or a label alone, "DUMP:" and "NOTICE:".
    const std::size_t colon = line.find(kSeparator[0], at);
    if (colon == std::string_view::npos) return false;
    const std::string_view label = line.substr(at, colon - at);
    std::string_view level;
    std::string_view component;
    if (label == xo_trace_line::kDumpLabel || label == xo_trace_line::kNoticeLabel) {
        level = label;
    } else {
        const std::size_t space = label.find(' ');
        if (space == std::string_view::npos) return false;
        level = label.substr(0, space);
        component = label.substr(space + 1);
        if (!IsBitNames(level, xo_trace_line::kLevelBits) ||
            !IsBitNames(component, xo_trace_line::kComponentBits)) {
            return false;
        }
    }
    // An empty text leaves ": " at the end, or ":" once trailing blanks are trimmed.
    at = colon + 1;
    if (at < line.size()) {
        if (line.compare(colon, kSeparator.size(), kSeparator) != 0) return false;
        at = colon + kSeparator.size();
    }
    // The record is written only after the last check, so a refused line leaves it untouched.
    record.time.assign(line.substr(0, kTimeShape.size()));
    record.processId = processId;
    record.threadId = threadId;
    record.module.assign(module);
    record.level.assign(level);
    record.component.assign(component);
    record.text.assign(line.substr(at));
    return true;
}

TraceLogReader::TraceLogReader(Source source) : source_(std::move(source)), buffer_(kReadChunk) {}

bool TraceLogReader::ReadLine(std::string& line, bool& overlong) {
    line.clear();
    overlong = false;
    bool any = false;
    while (true) {
        if (position_ == filled_) {
            // Once the source has returned 0 it is not asked again; later calls end here.
            if (ended_) return any;
            filled_ = source_(buffer_.data(), buffer_.size());
            position_ = 0;
            if (filled_ == 0) {
                ended_ = true;
                return any;  // a last line without its line break still counts
            }
        }
        // Set even for an empty line, which is how a blank line differs from the end of the log. A
        // log that ends in a line break yields no extra line.
        any = true;
        const char* start = buffer_.data() + position_;
        const std::size_t available = filled_ - position_;
        const void* found = std::memchr(start, '\n', available);
        const std::size_t take =
            found != nullptr ? std::size_t(static_cast<const char*>(found) - start) : available;
        const std::size_t room = kMaxTraceLineLength - line.size();
        if (take > room) overlong = true;
        // Bytes beyond the room are dropped, yet position_ still moves past them, so the next call
        // starts at the next line and not in the middle of this one.
        line.append(start, take < room ? take : room);
        position_ += take;
        if (found != nullptr) {
            ++position_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
    }
}

void TraceLogReader::SkipMalformed() {
    ++counts_.malformed;
    // Next has already counted the line, so the number stored is at least 1 and 0 stays free to
    // mean none.
    if (counts_.firstMalformedLine == 0) counts_.firstMalformedLine = counts_.lines;
    // Rows after a bad line can no longer be tied to the dump above it, so they are skipped as
    // malformed too, until another DUMP line opens rows again.
    rowsOpen_ = false;
}

bool TraceLogReader::Next(TraceRecord& record) {
    bool overlong = false;
    while (ReadLine(line_, overlong)) {
        ++counts_.lines;
        if (overlong || line_.find('\0') != std::string::npos) {
            SkipMalformed();
            continue;
        }
        if (line_.compare(0, xo_trace_line::kRowIndent.size(), xo_trace_line::kRowIndent) == 0) {
            if (!rowsOpen_ || pending_.rows.size() >= kMaxDumpRows) {
                SkipMalformed();
            } else {
                pending_.rows.push_back(line_);
            }
            continue;
        }
        TraceRecord parsed;
        if (!ParseTraceLine(line_, parsed)) {
            SkipMalformed();
            continue;
        }
        rowsOpen_ = parsed.IsDump();
        if (!hasPending_) {
            pending_ = std::move(parsed);
            hasPending_ = true;
            continue;
        }
        // Hands out the held record and holds the new one in its place. For the lines A, DUMP,
        // row, row, B the first call returns A, the second the dump with two rows, the third B
        // from the code after the loop, and the fourth false.
        record = std::exchange(pending_, std::move(parsed));
        ++counts_.messages;
        if (record.IsDump()) ++counts_.dumps;
        return true;
    }
    if (!hasPending_) return false;
    record = std::move(pending_);
    pending_ = TraceRecord();
    hasPending_ = false;
    rowsOpen_ = false;
    ++counts_.messages;
    if (record.IsDump()) ++counts_.dumps;
    return true;
}

}  // namespace xohost
