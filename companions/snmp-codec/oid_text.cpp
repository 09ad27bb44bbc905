// Object identifiers as dotted-decimal text.
#include "snmp_codec.h"

namespace snmpcodec {

// Converts object identifiers to and from text. ParseOid checks syntax and each arc's range while
// reading, then leaves the rules on the first two arcs to ValidOid; FormatOid checks nothing, and
// no arcs give an empty string.
bool ValidOid(const Oid& oid) {
    if (oid.arcs.size() < 2 || oid.arcs.size() > kMaxOidArcs) return false;
    if (oid.arcs[0] > 2) return false;
    if (oid.arcs[0] < 2 && oid.arcs[1] >= 40) return false;
    // 2.x shares the first sub-identifier with 80 + x: keep it in 32 bits.
    if (oid.arcs[0] == 2 && oid.arcs[1] > 0xFFFFFFFFu - 80) return false;
    return true;
}

bool ParseOid(const char* text, Oid& out) {
    out.arcs.clear();
    if (text == nullptr) return false;
    const char* p = text;
    if (*p == '.') ++p;
    for (;;) {
        if (*p < '0' || *p > '9') return false;  // empty arc, or not a digit
        uint64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + uint64_t(*p - '0');
            // Tested after each digit, so the 64-bit `v` cannot overflow however long the text.
            if (v > 0xFFFFFFFFull) return false;
            ++p;
        }
        if (out.arcs.size() == kMaxOidArcs) return false;
        out.arcs.push_back(uint32_t(v));
        if (*p == '\0') break;
        if (*p != '.') return false;
        ++p;
    }
    return ValidOid(out);
}

std::string FormatOid(const Oid& oid) {
    std::string text;
    for (std::size_t i = 0; i < oid.arcs.size(); ++i) {
        if (i != 0) text += '.';
        text += std::to_string(oid.arcs[i]);
    }
    return text;
}

}  // namespace snmpcodec
