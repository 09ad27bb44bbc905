// The reference the SNMP rows are measured against: an SNMPv2c set of one
// OCTET STRING, encoded by hand (snmp_set_request.h), over one UDP socket
// kept for the whole run.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unique_resource.h"

namespace xobench {

// An agent as the benchmarks name it: "ip:port" and its socket address.
struct SnmpPeer {
    std::string label;  // in row names: "fast responder", "snmpd"
    std::string text;   // ip:port
    sockaddr_in address{};
};
SnmpPeer MakePeer(const std::string& label, const std::string& text);

// One set per call, doing the work a DeZaZURA.dll set context does around
// its socket: a fresh request-id per set, sendto, a select-bounded wait,
// recvfrom into a buffer kept for the run, and only a Response from the
// agent's address and port carrying the request-id counts; without it the
// same request goes again after waits of 200, 400 and 800 ms. It does not
// decode the answer beyond finding the Response tag and the id.
class HandEncodedExchange {
public:
    HandEncodedExchange(const SnmpPeer& peer, std::string community, const uint8_t* oid, std::size_t oidLength,
                        std::string value);
    bool RoundTrip();  // false: no answer after the retries, or a socket failure

private:
    bool AwaitResponse(const std::string& id, long waitMs);

    const SnmpPeer& peer_;
    std::string community_;
    std::vector<uint8_t> oid_;
    std::string value_;
    xodvnt::UniqueSocket socket_;
    std::vector<char> buffer_;
    int32_t requestId_ = 0x1000;
};

}  // namespace xobench
