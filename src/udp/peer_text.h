// Texts of a UdpPeer read as bounded texts: a caller's field that lacks its
// NUL ends at the field's end, so no comparison, copy or trace argument
// reads into the next field or past the record.
#pragma once

#include <cstddef>

#include "common/bounded_text.h"
#include "xodvnt.h"

namespace xodvnt {

constexpr std::size_t kPeerIpSize = sizeof(UdpPeer::ip);      // 17
constexpr std::size_t kPeerNodeSize = sizeof(UdpPeer::node);  // 35

// The length of a field's text is BoundedLength(field, size)
// (common/bounded_text.h): up to its NUL or the field's end.

// Exact, case-sensitive equality of a field's text with a NUL-terminated text.
bool FieldEquals(const char* field, std::size_t size, const char* text);

// Writes the text (at most `size` bytes, NUL-terminated when it is shorter)
// into a field of `size` bytes; bytes after its NUL are left as they were.
void CopyIntoField(char* field, std::size_t size, const char* text, std::size_t textLength);

// A field's text NUL-terminated in storage of its own, for trace arguments
// and for calls that take a terminated text.
template <std::size_t Size>
class FieldText {
public:
    explicit FieldText(const char (&field)[Size]) {
        const std::size_t length = BoundedLength(field, Size);
        for (std::size_t i = 0; i < length; ++i) text_[i] = field[i];
        text_[length] = '\0';
    }
    const char* c_str() const { return text_; }

private:
    char text_[Size + 1];
};

}  // namespace xodvnt
