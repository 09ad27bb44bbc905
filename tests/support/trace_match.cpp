#include "trace_match.h"

#include <gtest/gtest.h>

namespace xotest {

std::vector<TraceLine> WithSocketPlaceholder(const std::vector<TraceLine>& lines) {
    std::vector<TraceLine> out;
    std::string seen;
    for (TraceLine line : lines) {
        const std::string tag = "Sock[";
        const std::size_t at = line.text.find(tag);
        if (at != std::string::npos) {
            const std::size_t start = at + tag.size();
            const std::size_t end = line.text.find(']', start);
            const std::string number = line.text.substr(start, end - start);
            const bool numeric = !number.empty() &&
                                 number.find_first_not_of("-0123456789") == std::string::npos;
            if (numeric && end != std::string::npos) {
                if (seen.empty()) seen = number;
                EXPECT_EQ(number, seen) << "two sockets named in " << line;
                EXPECT_NE(number, "-1") << line;
                line.text.replace(start, end - start, "{sock}");
            }
        }
        out.push_back(line);
    }
    return out;
}

std::string DumpBytes(const xorec::Call& dump) {
    return std::string(reinterpret_cast<const char*>(dump.blob), size_t(dump.blobLength));
}

}  // namespace xotest
