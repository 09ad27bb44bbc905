// What the host tool's commands share for their text: number options, and
// bytes shown as text.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace xohost {

// A whole decimal number within [low, high], and nothing else.
inline bool ParseNumber(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

// Printable bytes as they are, the others as \xNN.
inline std::string ShownBytes(const char* data, int length) {
    std::string shown;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (std::isprint(c) && c != '\\') {
            shown.push_back(char(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace xohost
