// The rows under a dump's header line: 16 bytes a row as offset, hex and
// printable ASCII, up to a cap per dump.
//   0000  48 65 6C 6C 6F 00 01 02  03 04 05 06 07 08 09 0A  Hello...........
#pragma once

#include <cstdint>
#include <string>

namespace xodbgout {

constexpr int32_t kBytesPerRow = 16;

// Appends the rows for `length` bytes at `data`, at most `cap` of them,
// followed by "  ... N of M bytes not shown" when the cap cut the dump. A null
// address or a negative length writes one row saying so and reads nothing.
void AppendHexDump(std::string& out, const void* data, int32_t length, int32_t cap);

}  // namespace xodbgout
