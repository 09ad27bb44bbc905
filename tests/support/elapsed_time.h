// Milliseconds on the steady clock since `start`, for bounds a call promises.
#pragma once

#include <chrono>

namespace xotest {

inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace xotest
