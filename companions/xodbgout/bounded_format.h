// printf-style formatting whose memory and stack use stay bounded whatever
// the format asks for: a host may pass "%100000000d" or "%*d" with 2^30.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace xodbgout {

struct BoundedText {
    std::string text;      // the first `limit` characters of the full text
    unsigned long long length;  // characters of the full text (see below)
    bool formatted;        // false: the format holds a conversion we refuse
};

// Formats `format` with `args` (consumed) one conversion at a time, each
// with its width and precision held to limit + 1, which leaves the first
// `limit` characters as the C library would write them. `length` is the full
// text's length, except after a %s or %g precision above limit + 1, where it
// counts the part actually formatted. %n and unknown conversions are refused.
BoundedText FormatBounded(const char* format, va_list args, std::size_t limit);

}  // namespace xodbgout
