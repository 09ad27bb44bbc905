#include "trace_record.h"

namespace xohost {
namespace {

constexpr std::string_view kLevelOrder[] = {"SEVERE", "ERROR", "INFO", "CALL", "DATA",
                                            "DUMP",   "NOTICE"};

// Calls `visit` with each '|'-separated part of a level.
template <typename Visit>
void EachPart(std::string_view level, Visit visit) {
    while (!level.empty()) {
        const std::size_t bar = level.find('|');
        visit(level.substr(0, bar));
        if (bar == std::string_view::npos) break;
        level.remove_prefix(bar + 1);
    }
}

}  // namespace

bool NamedSocket(std::string_view text, long long& socket) {
    constexpr std::string_view kMark = "Sock[";
    for (std::size_t at = text.find(kMark); at != std::string_view::npos;
         at = text.find(kMark, at + 1)) {
        std::size_t i = at + kMark.size();
        const bool negative = i < text.size() && text[i] == '-';
        if (negative) ++i;
        long long value = 0;
        std::size_t digits = 0;
        // Ten digits hold every 32-bit value; more is not a socket.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 11) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 10 || i >= text.size() || text[i] != ']') continue;
        if (value > 4294967295LL || (negative && value > 2147483648LL)) continue;
        socket = negative ? -value : value;
        return true;
    }
    return false;
}

int LevelRank(std::string_view level) {
    constexpr int kUnnamed = int(sizeof(kLevelOrder) / sizeof(kLevelOrder[0]));
    int rank = kUnnamed;
    EachPart(level, [&](std::string_view part) {
        for (int i = 0; i < kUnnamed; ++i) {
            if (part == kLevelOrder[i] && i < rank) rank = i;
        }
    });
    return rank;
}

bool IsCallLevel(std::string_view level) {
    bool call = false;
    EachPart(level, [&](std::string_view part) { call = call || part == "CALL"; });
    return call;
}

}  // namespace xohost
