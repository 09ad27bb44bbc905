// What the command-line tools take as a device's address: dotted IPv4 text
// in its plain form. The library's own parsing accepts shorter and octal
// forms ("127.1", "010.0.0.1") and turns a name into nothing, so a tool
// checks the text before a command starts rather than after it heard nothing.
#pragma once

#include <string>

namespace xohost {

// True for exactly four decimal parts 0..255 joined by dots, each without a
// sign, a blank or a leading zero ("0" itself is a part): "127.0.0.1".
inline bool IsDottedIpv4(const std::string& text) {
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part < 3 ? text.find('.', at) : text.size();
        if (end == std::string::npos) return false;
        const std::size_t digits = end - at;
        if (digits == 0 || digits > 3 || (digits > 1 && text[at] == '0')) return false;
        unsigned value = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + unsigned(text[i] - '0');
        }
        if (value > 255) return false;
        at = end + 1;
    }
    return true;
}

// True for dotted IPv4 text (as IsDottedIpv4) alone or followed by ":" and a
// port 1..65535 in decimal without a sign, a blank or a leading zero: an SNMP
// agent's address, "127.0.0.1" or "127.0.0.1:16161".
inline bool IsAgentAddress(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return IsDottedIpv4(text);
    if (!IsDottedIpv4(text.substr(0, colon))) return false;
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port[0] == '0') return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value <= 65535;
}

// The usage error's words for text that is not an agent's address.
inline std::string NotAgentAddress(const std::string& what, const std::string& text) {
    return what + " takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), optionally with "
                  ":<port> (1 to 65535), not \"" +
           text + "\"";
}

// The usage error's words for text that is not dotted IPv4.
inline std::string NotDottedIpv4(const std::string& what, const std::string& text) {
    return what + " takes a dotted IPv4 address (four numbers 0 to 255, such as 127.0.0.1), not \"" +
           text + "\"";
}

}  // namespace xohost
