// Whether a program's or a log's text holds a part, for checks on output
// whose other lines vary.
#pragma once

#include <string>

namespace xotest {

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace xotest
