#include "loopback_endpoint.h"

namespace devsim {
namespace {

// Decimal digits only (no sign, blank or base prefix), at most `maxDigits`,
// up to `limit`.
bool ParseDecimal(const std::string& text, std::size_t maxDigits, unsigned long limit,
                  unsigned long& out) {
    if (text.empty() || text.size() > maxDigits) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > limit) return false;
    out = value;
    return true;
}

}  // namespace

bool ParseLoopbackEndpoint(const std::string& text, sockaddr_in& out) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    unsigned long port = 0;
    if (!ParseDecimal(text.substr(colon + 1), 5, 65535, port)) return false;
    unsigned long address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part < 3 ? text.find('.', at) : colon;
        if (end == std::string::npos || end > colon) return false;
        unsigned long value = 0;
        if (!ParseDecimal(text.substr(at, end - at), 3, 255, value)) return false;
        address = (address << 8) | value;
        at = end + 1;
    }
    if ((address >> 24) != 127) return false;
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = ::htonl(address);
    out.sin_port = ::htons(static_cast<u_short>(port));
    return true;
}

}  // namespace devsim
