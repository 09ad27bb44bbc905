#include "addr/subnet_match.h"

namespace xodvnt {
namespace {

constexpr std::string_view kUnsetMask = "0.0.0.0";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi on the text from its start, in unsigned arithmetic so that no number
// is too long to read: only its value modulo 256 is kept.
uint8_t ReadDecimalLow8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xFFu);
}

// Whether the target lies on the adapter's subnet, under the adapter's mask.
bool OnAdapterSubnet(const AdapterAddress& adapter, std::string_view target) {
    if (adapter.mask == kUnsetMask) return false;
    const Octets mask = ReadOctets(adapter.mask);
    const Octets address = ReadOctets(adapter.ip);
    const Octets wanted = ReadOctets(target);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if ((address[i] & mask[i]) != (wanted[i] & mask[i])) return false;
    }
    return true;
}

}  // namespace

Octets ReadOctets(std::string_view text) {
    Octets octets{};
    std::size_t position = 0;
    for (uint8_t& octet : octets) {
        // The number stops at the next "." on its own, so the part needs no end.
        octet = ReadDecimalLow8(text.substr(position));
        const std::size_t dot = text.find('.', position);
        if (dot != std::string_view::npos) position = dot + 1;
    }
    return octets;
}

std::ptrdiff_t FindAdapterOnSubnet(const std::vector<AdapterAddress>& adapters,
                                   std::string_view target) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (OnAdapterSubnet(adapters[i], target)) return static_cast<std::ptrdiff_t>(i);
    }
    return kNoAdapter;
}

}  // namespace xodvnt
