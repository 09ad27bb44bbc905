// The subnet test on its own: how dotted texts read as octets, and which
// adapter of a list is chosen for a target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addr/subnet_match.h"

using xodvnt::AdapterAddress;
using xodvnt::FindAdapterOnSubnet;
using xodvnt::kNoAdapter;
using xodvnt::Octets;
using xodvnt::ReadOctets;

TEST(SubnetMatch, ReadsFourOctetsFromTheLeft) {
    struct Case {
        const char* text;
        Octets octets;
    };
    const Case cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}},
        {"255.255.255.0", {255, 255, 255, 0}},
        // Once no "." is left, each later octet reads the rest again.
        {"10.0", {10, 0, 0, 0}},
        {"192.168.1", {192, 168, 1, 1}},
        {"172", {172, 172, 172, 172}},
        {"", {0, 0, 0, 0}},
        // A fifth part and anything after it are ignored.
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.2.3.4.999.x", {1, 2, 3, 4}},
        // Only the low 8 bits count.
        {"300.256.511.65535", {44, 0, 255, 255}},
        {"-1.-255.-256.-300", {255, 1, 0, 212}},
        // Read as atoi reads: white space, a sign, digits up to another character.
        {" 7.\t+8.\n9.x", {7, 8, 9, 0}},
        {"12abc.34", {12, 34, 34, 34}},
        {"0x1F.010.+.-", {0, 10, 0, 0}},
        // Empty parts read as 0, and a trailing "." leaves an empty last part.
        {"1..3.4", {1, 0, 3, 4}},
        {".5.6.7", {0, 5, 6, 7}},
        {"1.2.3.", {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ReadOctets(c.text), c.octets);
    }
}

TEST(SubnetMatch, FirstAdapterWhoseSubnetHoldsTheTargetWins) {
    struct Case {
        const char* what;
        std::vector<AdapterAddress> adapters;
        const char* target;
        std::ptrdiff_t chosen;
    };
    const Case cases[] = {
        {"one adapter on the subnet", {{"192.168.1.10", "255.255.255.0"}}, "192.168.1.77", 0},
        {"one adapter elsewhere", {{"192.168.1.10", "255.255.255.0"}}, "192.168.2.77", kNoAdapter},
        {"empty list", {}, "192.168.1.77", kNoAdapter},
        {"two on the subnet: the first, though the second is narrower",
         {{"10.0.0.1", "255.0.0.0"}, {"10.1.2.3", "255.255.0.0"}},
         "10.1.9.9",
         0},
        {"a later adapter after one that does not match",
         {{"198.51.100.7", "255.255.255.0"}, {"192.0.2.10", "255.255.255.0"}},
         "192.0.2.77",
         1},
        {"each adapter under its own mask",
         {{"172.16.0.1", "255.255.0.0"}, {"10.2.0.1", "255.0.0.0"}},
         "10.9.9.9",
         1},
        {"bits outside the mask do not count", {{"10.1.2.3", "255.0.255.0"}}, "10.9.2.7", 0},
        {"a bit inside the mask does", {{"10.1.2.3", "255.0.255.0"}}, "10.9.3.7", kNoAdapter},
        {"mask 0.0.0.0 is skipped, whatever the address",
         {{"192.168.1.10", "0.0.0.0"}, {"192.168.1.20", "255.255.255.0"}},
         "192.168.1.77",
         1},
        {"only 0.0.0.0 masks: nothing",
         {{"0.0.0.0", "0.0.0.0"}, {"1.2.3.4", "0.0.0.0"}},
         "1.2.3.4",
         kNoAdapter},
        // Only the exact text "0.0.0.0" is skipped; other zero masks match anything.
        {"mask 0.0.0 matches anything", {{"1.2.3.4", "0.0.0"}}, "9.9.9.9", 0},
        {"mask 00.0.0.0 matches anything", {{"1.2.3.4", "00.0.0.0"}}, "9.9.9.9", 0},
        // Short texts reread their last part.
        {"short mask 255.255 is a host mask", {{"192.168.1.10", "255.255"}}, "192.168.1.10", 0},
        {"short mask 255.255 and another host",
         {{"192.168.1.10", "255.255"}},
         "192.168.1.11",
         kNoAdapter},
        {"short address 10.0 is 10.0.0.0", {{"10.0", "255.255.255.0"}}, "10.0.0.99", 0},
        {"short address 10.0 is not 10.0.1.x", {{"10.0", "255.255.255.0"}}, "10.0.1.1", kNoAdapter},
        {"short target 192.168.1 is 192.168.1.1",
         {{"192.168.1.1", "255.255.255.255"}},
         "192.168.1",
         0},
        {"short target 192.168.1 is not 192.168.1.0",
         {{"192.168.1.0", "255.255.255.255"}},
         "192.168.1",
         kNoAdapter},
        // A part of 300 counts as 44, in the target and in the address.
        {"target part 300", {{"192.168.44.1", "255.255.255.0"}}, "192.168.300.5", 0},
        {"address part 300", {{"192.168.300.1", "255.255.255.0"}}, "192.168.44.9", 0},
        {"300 is not 300 bits wide",
         {{"192.168.45.1", "255.255.255.0"}},
         "192.168.300.5",
         kNoAdapter},
        {"target with a fifth part", {{"192.168.1.10", "255.255.255.0"}}, "192.168.1.7.300", 0},
        {"empty target is 0.0.0.0", {{"10.0.0.1", "255.0.0.0"}, {"0.0.0.1", "255.0.0.0"}}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindAdapterOnSubnet(c.adapters, c.target), c.chosen);
    }
}
