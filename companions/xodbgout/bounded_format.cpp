#include "bounded_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace xodbgout {
namespace {

enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble };

struct Conversion {
    std::string flags;
    bool hasWidth = false;
    unsigned long long width = 0;
    bool hasPrecision = false;
    unsigned long long precision = 0;
    std::string sizeText;  // as written: "l", "ll", "I64" ...
    Size size = Size::kDefault;
    char conversion = 0;
};

// Digits of a width or precision: saturates instead of overflowing.
unsigned long long ReadNumber(const char*& p) {
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < (1ull << 40)) value = value * 10 + unsigned(*p - '0');
        ++p;
    }
    return value;
}

// Reads one conversion after its '%' into `conv`, taking * arguments from
// `args`. Returns false for a format that cannot be honoured.
bool ReadConversion(const char*& p, va_list& args, Conversion& conv) {
    while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) conv.flags += *p++;
    if (*p == '*') {
        ++p;
        const int width = va_arg(args, int);
        conv.hasWidth = true;
        if (width < 0) {
            conv.flags += '-';  // a negative width is a left-justified one
            conv.width = 0ull - static_cast<unsigned long long>(static_cast<long long>(width));
        } else {
            conv.width = static_cast<unsigned long long>(width);
        }
    } else if (*p >= '0' && *p <= '9') {
        conv.hasWidth = true;
        conv.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        conv.hasPrecision = true;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args, int);
            // A negative precision counts as none.
            conv.hasPrecision = precision >= 0;
            conv.precision = precision < 0 ? 0 : static_cast<unsigned long long>(precision);
        } else {
            conv.precision = ReadNumber(p);
        }
    }
    struct SizeWord {
        const char* text;
        Size size;
    };
    static const SizeWord kSizes[] = {{"hh", Size::kChar},     {"h", Size::kShort},
                                      {"ll", Size::kLongLong}, {"l", Size::kLong},
                                      {"I64", Size::kLongLong}, {"I32", Size::kDefault},
                                      {"I", Size::kPtrDiff},   {"q", Size::kLongLong},
                                      {"j", Size::kIntMax},    {"z", Size::kSize},
                                      {"t", Size::kPtrDiff},   {"L", Size::kLongDouble}};
    for (const SizeWord& word : kSizes) {
        const std::size_t n = std::strlen(word.text);
        if (std::strncmp(p, word.text, n) == 0) {
            conv.sizeText = word.text;
            conv.size = word.size;
            p += n;
            break;
        }
    }
    conv.conversion = *p;
    if (conv.conversion == '\0' || std::strchr("diuoxXcspfFeEgGaA", conv.conversion) == nullptr) {
        return false;  // %n among them: it would write through the host's pointer
    }
    ++p;
    return true;
}

std::string PieceFormat(const Conversion& conv, unsigned long long width, unsigned long long precision) {
    std::string out = "%" + conv.flags;
    if (conv.hasWidth) out += std::to_string(width);
    if (conv.hasPrecision) out += "." + std::to_string(precision);
    return out + conv.sizeText + conv.conversion;
}

// One argument, taken from the list as the conversion's C type says.
struct Argument {
    enum Kind {
        kInt, kLong, kLongLong, kPtrDiff, kUnsigned, kUnsignedLong, kUnsignedLongLong, kSizeT,
        kDouble, kLongDouble, kPointer, kWide
    } kind = kInt;
    long long integer = 0;
    unsigned long long unsignedValue = 0;
    double real = 0;
    long double longReal = 0;
    const void* pointer = nullptr;
    wint_t wide = 0;
};

Argument TakeArgument(const Conversion& conv, va_list& args) {
    Argument a;
    switch (conv.conversion) {
        case 'd':
        case 'i':
            switch (conv.size) {
                case Size::kLong: a.kind = Argument::kLong; a.integer = va_arg(args, long); break;
                case Size::kLongLong:
                case Size::kIntMax: a.kind = Argument::kLongLong; a.integer = va_arg(args, long long); break;
                case Size::kSize:
                case Size::kPtrDiff: a.kind = Argument::kPtrDiff; a.integer = va_arg(args, ptrdiff_t); break;
                default: a.integer = va_arg(args, int); break;  // hh and h arrive as int
            }
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            switch (conv.size) {
                case Size::kLong:
                    a.kind = Argument::kUnsignedLong;
                    a.unsignedValue = va_arg(args, unsigned long);
                    break;
                case Size::kLongLong:
                case Size::kIntMax:
                    a.kind = Argument::kUnsignedLongLong;
                    a.unsignedValue = va_arg(args, unsigned long long);
                    break;
                case Size::kSize:
                case Size::kPtrDiff:
                    a.kind = Argument::kSizeT;
                    a.unsignedValue = va_arg(args, size_t);
                    break;
                default:
                    a.kind = Argument::kUnsigned;
                    a.unsignedValue = va_arg(args, unsigned);
                    break;
            }
            break;
        case 'c':
            if (conv.size == Size::kLong) {
                a.kind = Argument::kWide;
                a.wide = static_cast<wint_t>(va_arg(args, int));
            } else {
                a.integer = va_arg(args, int);
            }
            break;
        case 's':
        case 'p':
            a.kind = Argument::kPointer;
            a.pointer = va_arg(args, const void*);
            break;
        default:  // the floating conversions
            if (conv.size == Size::kLongDouble) {
                a.kind = Argument::kLongDouble;
                a.longReal = va_arg(args, long double);
            } else {
                a.kind = Argument::kDouble;
                a.real = va_arg(args, double);
            }
            break;
    }
    return a;
}

// The format holds one conversion of our own making, for `a`'s type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
int FormatInto(char* buffer, std::size_t size, const char* format, const Argument& a) {
    switch (a.kind) {
        case Argument::kInt: return std::snprintf(buffer, size, format, int(a.integer));
        case Argument::kLong: return std::snprintf(buffer, size, format, long(a.integer));
        case Argument::kLongLong: return std::snprintf(buffer, size, format, a.integer);
        case Argument::kPtrDiff: return std::snprintf(buffer, size, format, ptrdiff_t(a.integer));
        case Argument::kUnsigned: return std::snprintf(buffer, size, format, unsigned(a.unsignedValue));
        case Argument::kUnsignedLong:
            return std::snprintf(buffer, size, format, static_cast<unsigned long>(a.unsignedValue));
        case Argument::kUnsignedLongLong: return std::snprintf(buffer, size, format, a.unsignedValue);
        case Argument::kSizeT: return std::snprintf(buffer, size, format, size_t(a.unsignedValue));
        case Argument::kDouble: return std::snprintf(buffer, size, format, a.real);
        case Argument::kLongDouble: return std::snprintf(buffer, size, format, a.longReal);
        case Argument::kPointer: return std::snprintf(buffer, size, format, a.pointer);
        case Argument::kWide: return std::snprintf(buffer, size, format, a.wide);
    }
    return -1;
}
#pragma GCC diagnostic pop

// One argument formatted into `out` (replacing it); its length, or -1.
int FormatOne(const std::string& format, const Argument& a, std::string& out) {
    char small[256];
    const int length = FormatInto(small, sizeof(small), format.c_str(), a);
    if (length < 0) return -1;
    if (std::size_t(length) < sizeof(small)) {
        out.assign(small, std::size_t(length));
        return length;
    }
    out.assign(std::size_t(length) + 1, '\0');
    FormatInto(&out[0], out.size(), format.c_str(), a);
    out.resize(std::size_t(length));
    return length;
}

}  // namespace

BoundedText FormatBounded(const char* format, va_list args, std::size_t limit) {
    BoundedText result{std::string(), 0, true};
    const std::size_t clamp = limit + 1;
    auto append = [&](const char* text, std::size_t count, unsigned long long fullCount) {
        if (result.text.size() < limit) {
            const std::size_t room = limit - result.text.size();
            result.text.append(text, count < room ? count : room);
        }
        result.length += fullCount;
    };
    va_list rest;
    va_copy(rest, args);
    const char* p = format;
    std::string piece;
    while (*p != '\0') {
        const char* percent = std::strchr(p, '%');
        const std::size_t plain = percent == nullptr ? std::strlen(p) : std::size_t(percent - p);
        append(p, plain, plain);
        if (percent == nullptr) break;
        p = percent + 1;
        if (*p == '%') {
            append("%", 1, 1);
            ++p;
            continue;
        }
        Conversion conv;
        if (!ReadConversion(p, rest, conv)) {
            result.formatted = false;
            break;
        }
        const Argument argument = TakeArgument(conv, rest);
        const bool widthHeld = conv.hasWidth && conv.width > clamp;
        const bool precisionHeld = conv.hasPrecision && conv.precision > clamp;
        unsigned long long full = 0;
        if (!widthHeld && !precisionHeld) {
            const int length = FormatOne(PieceFormat(conv, conv.width, conv.precision), argument, piece);
            if (length < 0) {
                result.formatted = false;
                break;
            }
            full = unsigned(length);
        } else {
            // A held precision shortens the digits by a known count (and a
            // string by an unknown one); the width is shortened by the same
            // count and then held to what still reaches the cut, so that
            // the padding, the sign and the digits land where they would.
            const unsigned long long precision = precisionHeld ? clamp : conv.precision;
            const unsigned long long fewer =
                precisionHeld && std::strchr("diuoxXfFeEaA", conv.conversion) != nullptr
                    ? conv.precision - clamp
                    : 0;
            Conversion bare = conv;
            bare.hasWidth = false;
            const int natural = FormatOne(PieceFormat(bare, 0, precision), argument, piece);
            if (natural < 0) {
                result.formatted = false;
                break;
            }
            full = unsigned(natural) + fewer;
            if (conv.hasWidth) {
                unsigned long long width = conv.width > fewer ? conv.width - fewer : 0;
                const unsigned long long reach = unsigned(natural) + clamp;
                if (width > reach) width = reach;
                if (FormatOne(PieceFormat(conv, width, precision), argument, piece) < 0) {
                    result.formatted = false;
                    break;
                }
                if (conv.width > full) full = conv.width;
            }
        }
        append(piece.data(), piece.size(), full);
    }
    va_end(rest);
    return result;
}

}  // namespace xodbgout
