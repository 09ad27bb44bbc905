// libFuzzer target for XoDbgOut's bounded formatting, built natively (pure
// code): any format, with every argument a valid text (so that %s and %p
// are safe and a * width or %d reads a large number), gives at most the
// limit and the mark, in bounded memory.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "trace_line.h"

using namespace xodbgout;

namespace {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string format(reinterpret_cast<const char*>(data), size);
    // Each '%' and '*' takes at most one argument slot: more than are given
    // would be the caller's fault, not the formatter's. A long double (L)
    // would take more slots than the list has, so it is left out.
    std::size_t taken = 0;
    for (char c : format) taken += (c == '%' || c == '*') ? 1 : 0;
    if (taken > 8 || format.find('L') != std::string::npos) return 0;
    const char* a = "argument text";
    const std::string text = Format(format.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    if (text.size() > kMaxTextLength + 64) std::abort();
    return 0;
}
