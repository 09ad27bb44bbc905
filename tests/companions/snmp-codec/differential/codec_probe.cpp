// The codec as a native filter for the differential test: one message per
// line, as text in and encoding out ("encode"), or encoding in and text out
// ("decode"). A message's text:
//   version community-hex pdu-tag request-id error-status error-index count
//   then per varbind: oid value-tag value
// with the value in decimal (INTEGER, Counter32, Gauge32, TimeTicks,
// Counter64), hex (OCTET STRING, IpAddress, Opaque; "-" when empty), dotted
// (OBJECT IDENTIFIER) or "-" (NULL and the v2 exceptions). Tags in hex.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "snmp_codec.h"

using namespace snmpcodec;

namespace {

std::string Hex(const uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out.empty() ? "-" : out;
}

bool Unhex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        out.push_back(uint8_t(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    }
    return true;
}

bool IsUnsigned(uint8_t tag) {
    return tag == kTagCounter32 || tag == kTagGauge32 || tag == kTagTimeTicks || tag == kTagCounter64;
}

bool HasBytes(uint8_t tag) {
    return tag == kTagOctetString || tag == kTagIpAddress || tag == kTagOpaque;
}

std::string Describe(const Message& m) {
    std::ostringstream out;
    out << m.version << ' '
        << Hex(reinterpret_cast<const uint8_t*>(m.community.data()), m.community.size()) << ' '
        << std::hex << unsigned(m.pdu.type) << std::dec << ' ' << m.pdu.requestId << ' '
        << m.pdu.errorStatus << ' ' << m.pdu.errorIndex << ' ' << m.pdu.varbinds.size();
    for (const VarBind& vb : m.pdu.varbinds) {
        const Value& v = vb.value;
        out << ' ' << FormatOid(vb.name) << ' ' << std::hex << unsigned(v.tag) << std::dec << ' ';
        if (v.tag == kTagInteger) {
            out << v.integer;
        } else if (IsUnsigned(v.tag)) {
            out << v.unsignedValue;
        } else if (v.tag == kTagObjectId) {
            out << FormatOid(v.oid);
        } else if (v.tag == kTagNull || v.tag == kTagNoSuchObject || v.tag == kTagNoSuchInstance ||
                   v.tag == kTagEndOfMibView) {
            out << '-';
        } else {
            out << Hex(v.bytes.data(), v.bytes.size());
        }
    }
    return out.str();
}

bool Read(const std::string& line, Message& m) {
    std::istringstream in(line);
    std::string community, type;
    std::size_t count = 0;
    if (!(in >> m.version >> community >> type >> m.pdu.requestId >> m.pdu.errorStatus >>
          m.pdu.errorIndex >> count)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!Unhex(community, bytes)) return false;
    m.community.assign(bytes.begin(), bytes.end());
    m.pdu.type = uint8_t(std::strtoul(type.c_str(), nullptr, 16));
    for (std::size_t i = 0; i < count; ++i) {
        std::string oid, tag, value;
        if (!(in >> oid >> tag >> value)) return false;
        VarBind vb;
        if (!ParseOid(oid.c_str(), vb.name)) return false;
        vb.value.tag = uint8_t(std::strtoul(tag.c_str(), nullptr, 16));
        if (vb.value.tag == kTagInteger) {
            vb.value.integer = std::strtoll(value.c_str(), nullptr, 10);
        } else if (IsUnsigned(vb.value.tag)) {
            vb.value.unsignedValue = std::strtoull(value.c_str(), nullptr, 10);
        } else if (vb.value.tag == kTagObjectId) {
            if (!ParseOid(value.c_str(), vb.value.oid)) return false;
        } else if (HasBytes(vb.value.tag)) {
            if (!Unhex(value, vb.value.bytes)) return false;
        }
        m.pdu.varbinds.push_back(vb);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "encode" && mode != "decode") {
        std::cerr << "usage: codec_probe encode|decode < lines\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (mode == "encode") {
            Message m;
            std::vector<uint8_t> out;
            if (!Read(line, m)) {
                std::cout << "ERR unreadable\n";
            } else if (const Status s = EncodeMessage(m, out); s != Status::kOk) {
                std::cout << "ERR " << int(s) << '\n';
            } else {
                std::cout << Hex(out.data(), out.size()) << '\n';
            }
        } else {
            std::vector<uint8_t> bytes;
            Message m;
            if (!Unhex(line, bytes)) {
                std::cout << "ERR unreadable\n";
            } else if (const Status s = DecodeMessage(bytes.data(), bytes.size(), m);
                       s != Status::kOk) {
                std::cout << "ERR " << int(s) << '\n';
            } else {
                std::cout << Describe(m) << '\n';
            }
        }
    }
    return 0;
}
