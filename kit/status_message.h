// The device status message, read from received bytes alone: no system
// call, so it runs (and is fuzzed) anywhere. Layout: a type byte (1 marks a
// status message), three bytes not examined, then a text up to its first NUL
// or the last byte received, in which "NODENAME=\"<name>\";" names the node.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xodvnt {

constexpr std::size_t kNodeNameMax = 32;
constexpr std::size_t kStatusTextOffset = 4;

struct StatusText {
    const uint8_t* begin;  // null when the bytes end before the text starts
    std::size_t length;
};

// The text of `count` received bytes; never reaches past them.
StatusText StatusMessageText(const uint8_t* data, std::size_t count);

// Finds the node name in the text of `count` received bytes. True when the
// text holds "NODENAME=\"": the name then runs to the first "\";" after it,
// or to the text's end, cut to 32 bytes without splitting a double-byte
// character of `codePage`, and `name` holds it NUL-terminated (all of its 33
// bytes are written). False leaves `name` all zeros.
bool ReadStatusNodeName(const uint8_t* data, std::size_t count, unsigned codePage,
                        char (&name)[kNodeNameMax + 1]);

// Whether `byte` starts a double-byte character in `codePage` (932, 936,
// 949, 950 and 1361; every other code page is single-byte here).
bool IsLeadByte(unsigned codePage, uint8_t byte);

}  // namespace xodvnt
