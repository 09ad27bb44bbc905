#include "trace_line.h"

#include <cstdio>

#include "bounded_format.h"

namespace xodbgout {
namespace {

using xo_trace_line::BitName;
using xo_trace_line::kBitSeparator;

template <std::size_t N>
std::string NamesOf(uint32_t bits, const BitName (&names)[N]) {
    std::string out;
    uint32_t rest = bits;
    for (const BitName& entry : names) {
        if ((bits & entry.bit) == 0) continue;
        if (!out.empty()) out += kBitSeparator;
        out += entry.name;
        rest &= ~entry.bit;
    }
    if (rest != 0 || bits == 0) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%0*X", int(xo_trace_line::kHexBitsDigits),
                      static_cast<unsigned>(rest));
        if (!out.empty()) out += kBitSeparator;
        out += xo_trace_line::kHexBitsPrefix;
        out += hex;
    }
    return out;
}

}  // namespace

std::string LevelNames(uint32_t word) { return NamesOf(word >> 16, xo_trace_line::kLevelBits); }

std::string ComponentNames(uint32_t word) { return NamesOf(word & 0xFFFFu, xo_trace_line::kComponentBits); }

std::string FormatText(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    BoundedText bounded = FormatBounded(format, args, kMaxTextLength);
    if (!bounded.formatted) return "[text could not be formatted]";
    if (bounded.length <= kMaxTextLength) return bounded.text;
    char mark[64];
    std::snprintf(mark, sizeof(mark), " [cut: %u of %llu characters shown]",
                  static_cast<unsigned>(kMaxTextLength),
                  static_cast<unsigned long long>(bounded.length));
    return bounded.text + mark;
}

std::string LinePrefix(const LineStamp& stamp, const char* module) {
    char head[96];
    std::snprintf(head, sizeof(head), "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu/%lu] ",
                  unsigned(stamp.year), unsigned(stamp.month), unsigned(stamp.day),
                  unsigned(stamp.hour), unsigned(stamp.minute), unsigned(stamp.second),
                  unsigned(stamp.millisecond), static_cast<unsigned long>(stamp.processId),
                  static_cast<unsigned long>(stamp.threadId));
    std::string prefix(head);
    if (module == nullptr || *module == '\0') module = "-";
    // Control characters in a module name would break the line apart.
    for (std::size_t i = 0; module[i] != '\0' && i < kMaxModuleLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(module[i]);
        prefix += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    }
    return prefix;
}

std::string LineTail(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    std::string tail;
    tail.reserve(end + 1);
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            tail += "\\n";
        } else if (text[i] == '\r') {
            tail += "\\r";
        } else {
            tail += text[i];
        }
    }
    tail += '\n';
    return tail;
}

std::string TraceLine(const LineStamp& stamp, const char* module, uint32_t word,
                      const std::string& text) {
    return LinePrefix(stamp, module) + ' ' + LevelNames(word) + ' ' + ComponentNames(word) +
           std::string(xo_trace_line::kTextSeparator) + LineTail(text);
}

std::string LabelLine(const LineStamp& stamp, const char* module, std::string_view label,
                      const std::string& text) {
    return LinePrefix(stamp, module) + ' ' + std::string(label) +
           std::string(xo_trace_line::kTextSeparator) + LineTail(text);
}

std::string ProgramFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramNotice(const std::string& path) {
    return std::string(xo_trace_line::kProgramNotice) + ProgramFileName(path);
}

}  // namespace xodbgout
