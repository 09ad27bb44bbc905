#include "status_message.h"

#include <cstring>

namespace xodvnt {
namespace {

constexpr char kFieldStart[] = "NODENAME=\"";
constexpr std::size_t kFieldStartLength = sizeof(kFieldStart) - 1;
constexpr char kFieldEnd[] = "\";";
constexpr std::size_t kFieldEndLength = sizeof(kFieldEnd) - 1;

// Bytes of the character at `at`: 2 for a lead byte with its trail byte
// still inside the text, else 1.
std::size_t CharacterLength(const StatusText& text, std::size_t at, unsigned codePage) {
    if (at + 1 < text.length && IsLeadByte(codePage, text.begin[at])) return 2;
    return 1;
}

bool StartsWith(const StatusText& text, std::size_t at, const char* pattern, std::size_t length) {
    return text.length - at >= length && std::memcmp(text.begin + at, pattern, length) == 0;
}

// First match at a character boundary, as a multibyte-aware search finds it:
// a trail byte never starts a match. `text.length` when there is none.
std::size_t Find(const StatusText& text, std::size_t from, const char* pattern, std::size_t length,
                 unsigned codePage) {
    for (std::size_t at = from; at < text.length; at += CharacterLength(text, at, codePage)) {
        if (StartsWith(text, at, pattern, length)) return at;
    }
    return text.length;
}

}  // namespace

bool IsLeadByte(unsigned codePage, uint8_t byte) {
    switch (codePage) {
        case 932:  // Shift-JIS
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:  // GBK
        case 949:  // Unified Hangul
        case 950:  // Big5
            return byte >= 0x81 && byte <= 0xFE;
        case 1361:  // Johab
            return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
                   (byte >= 0xE0 && byte <= 0xF9);
        default:
            return false;
    }
}

StatusText StatusMessageText(const uint8_t* data, std::size_t count) {
    if (data == nullptr || count <= kStatusTextOffset) return StatusText{nullptr, 0};
    const uint8_t* begin = data + kStatusTextOffset;
    const std::size_t available = count - kStatusTextOffset;
    const void* nul = std::memchr(begin, 0, available);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - begin)
                       : available;
    return StatusText{begin, length};
}

bool ReadStatusNodeName(const uint8_t* data, std::size_t count, unsigned codePage,
                        char (&name)[kNodeNameMax + 1]) {
    std::memset(name, 0, sizeof(name));
    const StatusText text = StatusMessageText(data, count);
    if (text.begin == nullptr) return false;

    const std::size_t field = Find(text, 0, kFieldStart, kFieldStartLength, codePage);
    if (field == text.length) return false;
    const std::size_t start = field + kFieldStartLength;
    const std::size_t end = Find(text, start, kFieldEnd, kFieldEndLength, codePage);

    // Whole characters only: one that would end past the 32nd byte is left out.
    std::size_t taken = 0;
    while (start + taken < end) {
        const std::size_t step = CharacterLength(text, start + taken, codePage);
        if (taken + step > kNodeNameMax || start + taken + step > end) break;
        taken += step;
    }
    std::memcpy(name, text.begin + start, taken);
    return true;
}

}  // namespace xodvnt
