#include "output_config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "trace_line_format.h"

namespace xodbgout {
namespace {

// Beside the bit names, a setting may name every bit at once.
constexpr char kAllName[] = "ALL";
constexpr uint32_t kAllBits = 0xFFFF;

bool SameName(const std::string& token, std::string_view name) {
    if (token.size() != name.size()) return false;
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
bool ParseMask(const std::string& text, const xo_trace_line::BitName (&names)[N], uint32_t& mask) {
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
        for (const xo_trace_line::BitName& entry : names) {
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

bool ParseDebuggerOutput(const std::string& text, DebuggerOutput& value) {
    bool on = false;
    if (!ParseSwitch(text, on)) return false;
    value = on ? DebuggerOutput::kAlways : DebuggerOutput::kNever;
    return true;
}

std::string Ignored(const char* name, const std::string& value, const char* kept) {
    return std::string(name) + "[" + value + "] not understood; " + kept;
}

// One setting: its variable name, how its value is read into a config (false
// when not understood, the config then untouched; `notice` explains a value
// that was taken but bounded), how it goes back to its default, and what a
// value not understood at start leaves in place.
struct Setting {
    const char* name;
    bool (*read)(OutputConfig& config, const std::string& value, std::string& notice);
    void (*reset)(OutputConfig& config);
    const char* keptAtStart;
};

bool ReadDumpMax(OutputConfig& config, const std::string& value, std::string& notice) {
    unsigned long bytes = 0;
    if (!ParseNumber(value, bytes)) return false;
    if (bytes > static_cast<unsigned long>(kLargestDumpMax)) {
        config.dumpMax = kLargestDumpMax;
        notice = "XODBGOUT_DUMP_MAX[" + value + "] too large; showing " +
                 std::to_string(kLargestDumpMax) + " bytes";
    } else {
        config.dumpMax = static_cast<int32_t>(bytes);
    }
    return true;
}

// In the order the start-up notices are written.
const Setting kSettings[] = {
    {"XODBGOUT_OFF",
     [](OutputConfig& c, const std::string& v, std::string&) { return ParseSwitch(v, c.off); },
     [](OutputConfig& c) { c.off = OutputConfig().off; }, "the log stays on"},
    {"XODBGOUT_DEBUGGER",
     [](OutputConfig& c, const std::string& v, std::string&) {
         return ParseDebuggerOutput(v, c.debugger);
     },
     [](OutputConfig& c) { c.debugger = OutputConfig().debugger; },
     "writing to the debugger output while a debugger is attached"},
    {"XODBGOUT_STDERR",
     [](OutputConfig& c, const std::string& v, std::string&) {
         return ParseSwitch(v, c.standardError);
     },
     [](OutputConfig& c) { c.standardError = OutputConfig().standardError; },
     "not writing to standard error"},
    {"XODBGOUT_FILE",
     [](OutputConfig& c, const std::string& v, std::string&) {
         c.filePath = v;
         return true;
     },
     [](OutputConfig& c) { c.filePath.clear(); }, ""},
    {"XODBGOUT_LEVELS",
     [](OutputConfig& c, const std::string& v, std::string&) {
         return ParseMask(v, xo_trace_line::kLevelBits, c.levels);
     },
     [](OutputConfig& c) { c.levels = kKeepAll; }, "keeping every level"},
    {"XODBGOUT_COMPONENTS",
     [](OutputConfig& c, const std::string& v, std::string&) {
         return ParseMask(v, xo_trace_line::kComponentBits, c.components);
     },
     [](OutputConfig& c) { c.components = kKeepAll; }, "keeping every component"},
    {"XODBGOUT_DUMP_MAX", ReadDumpMax, [](OutputConfig& c) { c.dumpMax = kDefaultDumpMax; },
     "showing 256 bytes"},
};

}  // namespace

OutputConfig ParseOutputConfig(const EnvironmentLookup& lookup) {
    OutputConfig config;
    std::string value;
    for (const Setting& setting : kSettings) {
        value.clear();
        if (!lookup(setting.name, value) || value.empty()) continue;
        std::string notice;
        if (!setting.read(config, value, notice)) {
            notice = Ignored(setting.name, value, setting.keptAtStart);
        }
        if (!notice.empty()) config.notices.push_back(notice);
    }
    return config;
}

bool ApplySetting(OutputConfig& config, const char* name, const char* value,
                  std::string& notice) {
    notice.clear();
    const std::string shownName = name != nullptr ? name : "";
    for (const Setting& setting : kSettings) {
        if (!SameName(shownName, setting.name)) continue;
        const std::string text = value != nullptr ? value : "";
        if (text.empty()) {
            setting.reset(config);
            return true;
        }
        OutputConfig changed = config;
        if (!setting.read(changed, text, notice)) {
            notice = Ignored(setting.name, text, "the setting stays as it was");
            return false;
        }
        changed.notices = config.notices;
        config = changed;
        return true;
    }
    notice = "no setting named [" + shownName + "]; nothing changed";
    return false;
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
           (config.debugger != DebuggerOutput::kNever || config.standardError || !config.filePath.empty());
}

}  // namespace xodbgout
