// The address check of the command-line tools: what a user may type as a
// device's address, and the texts the library would read as another address
// or as none.
#include <gtest/gtest.h>

#include <string>

#include "dotted_ipv4.h"

namespace {

TEST(ToolAddressCheck, TakesPlainDottedIpv4Only) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.0.2.10", true},
        {"", false},
        {"localhost", false},            // a name: the library would resolve nothing
        {"1.2.3.4.5", false},            // a fifth part
        {"300.1.1.1", false},            // a part above 255
        {"1.2.3.256", false},
        {"127.1", false},                // the short form inet_addr reads as 127.0.0.1
        {"010.0.0.1", false},            // octal to inet_addr: 8.0.0.1
        {"127.000.000.001", false},
        {"127.0.0.1.", false},           // a trailing dot
        {".127.0.0.1", false},
        {"127..0.1", false},             // an empty part
        {"127.0.0.1 ", false},           // a blank
        {" 127.0.0.1", false},
        {"+1.2.3.4", false},             // a sign
        {"1.2.3.0x4", false},            // a base prefix
        {"1.2.3.4:7001", false},         // a port is a separate argument
        {"1234.2.3.4", false},           // four digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(xohost::IsDottedIpv4(c.text), c.taken);
    }
}

// An SNMP agent's address for verify and snmp-set: the same IPv4 text, and
// a port after it as DeZaZURA.dll reads one, in the plain form only.
TEST(ToolAddressCheck, AgentAddressTakesAnOptionalPort) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:161", true},
        {"127.0.0.1:1", true},
        {"127.0.0.1:65535", true},
        {"192.0.2.10:16161", true},
        {"127.0.0.300", false},       // the library would say only that no request could be made
        {"127.0.0.300:161", false},
        {"127.1:161", false},
        {"localhost:161", false},
        {"127.0.0.1:", false},        // an empty port
        {"127.0.0.1:0", false},       // no agent listens on port 0
        {"127.0.0.1:65536", false},
        {"127.0.0.1:99999", false},
        {"127.0.0.1:100000", false},  // six digits
        {"127.0.0.1:0161", false},    // a leading zero
        {"127.0.0.1:+161", false},
        {"127.0.0.1:-1", false},
        {"127.0.0.1: 161", false},
        {"127.0.0.1:161 ", false},
        {"127.0.0.1:16x", false},
        {"127.0.0.1:161:162", false}, // a second colon
        {":161", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(xohost::IsAgentAddress(c.text), c.taken);
    }
}

}  // namespace
