// Measuring a caller's text that has a known maximum length.
#pragma once

#include <cstddef>

namespace xodvnt {

// Characters of `text` before its terminator, counting no further than
// `bound`: a text without one within reach is never read past it.
inline std::size_t BoundedLength(const char* text, std::size_t bound) noexcept {
    std::size_t length = 0;
    while (length < bound && text[length] != '\0') ++length;
    return length;
}

}  // namespace xodvnt
