/*
 * Interprets the fields of a parsed trace line: the socket a text names, the seriousness of a
 * level and the moment a time stands for. Ranks are positions in kLevelBits followed by the two
 * fixed labels, so LevelRank and RankName depend on the order of that table, which the static
 * assertions partly pin down.
 */
#include "trace_record.h"

#include "trace_line_format.h"

namespace xohost {
namespace {

using xo_trace_line::kLevelBits;
constexpr int kLevelBitCount = int(sizeof(kLevelBits) / sizeof(kLevelBits[0]));
// The level bits from the most serious down, then the fixed labels.
static_assert(kLevelBitCount + 2 == kUnnamedRank);
constexpr std::string_view kCall = kLevelBits[3].name;
// kCall is picked by position; this stops the build if a reordered table puts another bit there.
static_assert(kLevelBits[3].bit == 0x0008);

// Calls `visit` with each '|'-separated part of a level.
template <typename Visit>
void EachPart(std::string_view level, Visit visit) {
    while (!level.empty()) {
        const std::size_t bar = level.find(xo_trace_line::kBitSeparator);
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
        // A mark that is not a well-formed socket does not end the search: in "Sock[] Sock[132]"
        // the first is passed over and 132 is returned.
        if (digits == 0 || digits > 10 || i >= text.size() || text[i] != ']') continue;
        // Signed and unsigned 32-bit spellings are both accepted, so -1 and 4294967295 stay two
        // different values.
        if (value > 4294967295LL || (negative && value > 2147483648LL)) continue;
        socket = negative ? -value : value;
        return true;
    }
    return false;
}

int LevelRank(std::string_view level) {
    int rank = kUnnamedRank;
    EachPart(level, [&](std::string_view part) {
        for (int i = 0; i < kUnnamedRank; ++i) {
            // A lower rank is more serious, so the smallest wins: "CALL|ERROR" gives 1, not 3. Hex
            // parts match no name and leave the rank alone.
            if (part == RankName(i) && i < rank) rank = i;
        }
    });
    return rank;
}

std::string_view RankName(int rank) {
    if (rank >= 0 && rank < kLevelBitCount) return kLevelBits[rank].name;
    if (rank == kLevelBitCount) return xo_trace_line::kDumpLabel;
    if (rank == kLevelBitCount + 1) return xo_trace_line::kNoticeLabel;
    return std::string_view();
}

bool IsCallLevel(std::string_view level) {
    bool call = false;
    EachPart(level, [&](std::string_view part) { call = call || part == kCall; });
    return call;
}

}  // namespace xohost

namespace xohost {

bool TimeInMilliseconds(std::string_view time, long long& milliseconds) {
    if (time.size() != 23) return false;
    const auto number = [&time](std::size_t at, std::size_t digits) {
        long long value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (time[i] < '0' || time[i] > '9') return -1LL;
            value = value * 10 + (time[i] - '0');
        }
        return value;
    };
    const long long year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const long long hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const long long milli = number(20, 3);
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60 || milli < 0) {
        return false;
    }
    // Days since 1970 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = y / 400;
    const long long yearOfEra = y - era * 400;
    // Years are counted from March, so a leap day falls at the end. For 1970-01-01, y is 1969, era
    // 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 584388 + 135080 - 719468 gives day 0.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    milliseconds = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + milli;
    return true;
}

}  // namespace xohost
