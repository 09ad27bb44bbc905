// The subnet test behind GetLocalAddressEx, apart from the platform's adapter
// list: dotted texts read as four octets, compared under each adapter's mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace xodvnt {

using Octets = std::array<uint8_t, 4>;

// Splits at "." from the left: once no "." is left, every later octet reads
// the rest again ("10.0" is 10.0.0.0, "192.168.1" is 192.168.1.1). Each part
// reads as atoi would, keeping the low 8 bits ("300" is 44); a fifth part and
// anything after it are ignored.
Octets ReadOctets(std::string_view text);

// The first entry of one adapter's address list.
struct AdapterAddress {
    std::string_view ip;
    std::string_view mask;
};

constexpr std::ptrdiff_t kNoAdapter = -1;

// The index of the first adapter, in list order, whose subnet holds the
// target under that adapter's mask, or kNoAdapter. A mask of exactly
// "0.0.0.0" matches nothing.
std::ptrdiff_t FindAdapterOnSubnet(const std::vector<AdapterAddress>& adapters,
                                   std::string_view target);

}  // namespace xodvnt
