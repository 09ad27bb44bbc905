#include "udp/peer_text.h"

namespace xodvnt {

// Byte equality of terminated texts is also their equality under any
// double-byte code page: two texts that differ in a lead or trail byte differ.
bool FieldEquals(const char* field, std::size_t size, const char* text) {
    std::size_t i = 0;
    for (; i < size && field[i] != '\0'; ++i) {
        if (field[i] != text[i]) return false;
    }
    return text[i] == '\0';
}

void CopyIntoField(char* field, std::size_t size, const char* text, std::size_t textLength) {
    const std::size_t length = textLength < size ? textLength : size;
    for (std::size_t i = 0; i < length; ++i) field[i] = text[i];
    if (length < size) field[length] = '\0';
}

}  // namespace xodvnt
