#include "output_config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "word_names.h"

namespace xodbgout {
namespace {

// Beside the bit names, a setting may name every bit at once.
constexpr char kAllName[] = "ALL";
constexpr uint32_t kAllBits = 0xFFFF;

bool SameName(const std::string& token, const char* name) {
    if (token.size() != std::strlen(name)) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(token[i])) != name[i]) return false;
    }
    return true;
}

// A whole number (decimal, or hex with 0x) and nothing else. A leading zero
// does not make it octal: "0100" is a hundred.
bool ParseNumber(const std::string& text, unsigned long& value) {
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    const unsigned char first = static_cast<unsigned char>(digits[0]);
    if (hex ? !std::isxdigit(first) : !std::isdigit(first)) return false;
    char* end = nullptr;
    value = std::strtoul(digits, &end, hex ? 16 : 10);
    return end != nullptr && *end == '\0';
}

// Names (or "ALL") and numbers separated by commas, '|', '+' or blanks;
// false when any token is neither a known name nor a 16-bit number.
template <std::size_t N>
bool ParseMask(const std::string& text, const BitName (&names)[N], uint32_t& mask) {
    uint32_t bits = 0;
    bool any = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(",|+ \t", i);
        const std::string token = text.substr(i, end == std::string::npos ? end : end - i);
        i = end == std::string::npos ? text.size() : end + 1;
        if (token.empty()) continue;
        any = true;
        unsigned long number = 0;
        if (ParseNumber(token, number)) {
            if (number > 0xFFFF) return false;
            bits |= static_cast<uint32_t>(number);
            continue;
        }
        bool known = SameName(token, kAllName);
        if (known) bits |= kAllBits;
        for (const BitName& entry : names) {
            if (SameName(token, entry.name)) {
                bits |= entry.bit;
                known = true;
            }
        }
        if (!known) return false;
    }
    if (!any) return false;
    mask = bits;
    return true;
}

bool ParseSwitch(const std::string& text, bool& value) {
    static const char* const kOn[] = {"1", "YES", "ON", "TRUE"};
    static const char* const kOff[] = {"0", "NO", "OFF", "FALSE"};
    for (const char* word : kOn) {
        if (SameName(text, word)) {
            value = true;
            return true;
        }
    }
    for (const char* word : kOff) {
        if (SameName(text, word)) {
            value = false;
            return true;
        }
    }
    return false;
}

std::string Ignored(const char* name, const std::string& value, const char* kept) {
    return std::string(name) + "[" + value + "] not understood; " + kept;
}

}  // namespace

OutputConfig ParseOutputConfig(const EnvironmentLookup& lookup) {
    OutputConfig config;
    std::string value;
    auto get = [&](const char* name) {
        value.clear();
        return lookup(name, value) && !value.empty();
    };

    if (get("XODBGOUT_OFF") && !ParseSwitch(value, config.off)) {
        config.notices.push_back(Ignored("XODBGOUT_OFF", value, "the log stays on"));
    }
    if (get("XODBGOUT_DEBUGGER") && !ParseSwitch(value, config.debugger)) {
        config.notices.push_back(
            Ignored("XODBGOUT_DEBUGGER", value, "writing to the debugger output"));
    }
    if (get("XODBGOUT_STDERR") && !ParseSwitch(value, config.standardError)) {
        config.notices.push_back(
            Ignored("XODBGOUT_STDERR", value, "not writing to standard error"));
    }
    if (get("XODBGOUT_FILE")) config.filePath = value;
    if (get("XODBGOUT_LEVELS") && !ParseMask(value, kLevelNames, config.levels)) {
        config.notices.push_back(Ignored("XODBGOUT_LEVELS", value, "keeping every level"));
    }
    if (get("XODBGOUT_COMPONENTS") && !ParseMask(value, kComponentNames, config.components)) {
        config.notices.push_back(Ignored("XODBGOUT_COMPONENTS", value, "keeping every component"));
    }
    if (get("XODBGOUT_DUMP_MAX")) {
        unsigned long bytes = 0;
        if (!ParseNumber(value, bytes)) {
            config.notices.push_back(Ignored("XODBGOUT_DUMP_MAX", value, "showing 256 bytes"));
        } else if (bytes > static_cast<unsigned long>(kLargestDumpMax)) {
            config.dumpMax = kLargestDumpMax;
            config.notices.push_back("XODBGOUT_DUMP_MAX[" + value + "] too large; showing " +
                                     std::to_string(kLargestDumpMax) + " bytes");
        } else {
            config.dumpMax = static_cast<int32_t>(bytes);
        }
    }
    return config;
}

bool KeepsWord(const OutputConfig& config, uint32_t word) {
    const uint32_t level = word >> 16;
    const uint32_t component = word & 0xFFFFu;
    return (config.levels == kKeepAll || (level & config.levels) != 0) &&
           (config.components == kKeepAll || (component & config.components) != 0);
}

bool KeepsDumps(const OutputConfig& config) { return KeepsWord(config, 0x00100002u); }

bool WritesAnything(const OutputConfig& config) {
    return !config.off && config.levels != 0 && config.components != 0 &&
           (config.debugger || config.standardError || !config.filePath.empty());
}

}  // namespace xodbgout
