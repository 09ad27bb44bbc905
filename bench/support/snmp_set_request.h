// An SNMPv2c SetRequest of one OCTET STRING, encoded by hand: the raw side of
// an SNMP exchange, built without any SNMP library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xobench {

namespace ber {
// A tag, a definite length and the content.
inline void Put(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content) {
    out.push_back(tag);
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), content.begin(), content.end());
}
inline std::vector<uint8_t> Integer(int32_t value) {
    std::vector<uint8_t> bytes = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                                  uint8_t(value)};
    while (bytes.size() > 1 && bytes[0] == 0 && !(bytes[1] & 0x80)) bytes.erase(bytes.begin());
    std::vector<uint8_t> out;
    Put(out, 0x02, bytes);
    return out;
}
// Dotted OID text (at least two arcs) as BER content.
inline std::vector<uint8_t> OidContent(const std::string& text) {
    std::vector<uint32_t> arcs;
    for (const char* p = text.c_str(); *p != '\0';) {
        char* end = nullptr;
        arcs.push_back(uint32_t(std::strtoul(p, &end, 10)));
        p = *end == '.' ? end + 1 : end;
    }
    std::vector<uint8_t> out;
    if (arcs.size() < 2) return out;
    arcs[1] += arcs[0] * 40;
    for (size_t i = 1; i < arcs.size(); ++i) {
        uint8_t groups[5];
        int n = 0;
        uint32_t arc = arcs[i];
        do {
            groups[n++] = uint8_t(arc & 0x7F);
            arc >>= 7;
        } while (arc != 0);
        while (n-- > 0) out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
    }
    return out;
}
inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace ber

// The SetRequest bytes for `requestId`, the OID given as its BER content.
inline std::vector<uint8_t> SnmpSetRequest(int32_t requestId, const std::string& community,
                                           const std::vector<uint8_t>& oidContent, const std::string& value) {
    using namespace ber;
    std::vector<uint8_t> oidField, valueField, bind, binds, pdu, octets, message;
    Put(oidField, 0x06, oidContent);
    Put(valueField, 0x04, std::vector<uint8_t>(value.begin(), value.end()));
    Put(bind, 0x30, Join({oidField, valueField}));
    Put(binds, 0x30, bind);
    Put(pdu, 0xA3, Join({Integer(requestId), Integer(0), Integer(0), binds}));
    Put(octets, 0x04, std::vector<uint8_t>(community.begin(), community.end()));
    Put(message, 0x30, Join({Integer(1), octets, pdu}));
    return message;
}

// The same with the OID as dotted text (at least two arcs).
inline std::vector<uint8_t> SnmpSetRequest(int32_t requestId, const std::string& community,
                                           const std::string& oid, const std::string& value) {
    return SnmpSetRequest(requestId, community, ber::OidContent(oid), value);
}

}  // namespace xobench
