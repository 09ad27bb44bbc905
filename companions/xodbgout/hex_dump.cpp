#include "hex_dump.h"

#include <cstdio>

namespace xodbgout {

void AppendHexDump(std::string& out, const void* data, int32_t length, int32_t cap) {
    char row[96];
    if (length < 0) {
        std::snprintf(row, sizeof(row), "  (no data: length %ld)\n", static_cast<long>(length));
        out += row;
        return;
    }
    if (length == 0) return;
    if (data == nullptr) {
        std::snprintf(row, sizeof(row), "  (no data: null address, length %ld)\n",
                      static_cast<long>(length));
        out += row;
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const int32_t shown = cap < 0 ? 0 : (length < cap ? length : cap);
    static const char kHex[] = "0123456789ABCDEF";
    for (int32_t offset = 0; offset < shown; offset += kBytesPerRow) {
        const int32_t count = shown - offset < kBytesPerRow ? shown - offset : kBytesPerRow;
        std::snprintf(row, sizeof(row), "  %04lX  ", static_cast<unsigned long>(offset));
        out += row;
        for (int32_t i = 0; i < kBytesPerRow; ++i) {
            if (i == 8) out += ' ';
            if (i < count) {
                const unsigned char b = bytes[offset + i];
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
                out += ' ';
            } else {
                out += "   ";
            }
        }
        out += ' ';
        for (int32_t i = 0; i < count; ++i) {
            const unsigned char b = bytes[offset + i];
            out += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
        }
        out += '\n';
    }
    if (shown < length) {
        std::snprintf(row, sizeof(row), "  ... %ld of %ld bytes not shown\n",
                      static_cast<long>(length - shown), static_cast<long>(length));
        out += row;
    }
}

}  // namespace xodbgout
