/*
 * Lets the system choose a UDP port by binding a short-lived socket, then reports the number.
 */
#include "free_udp_port.h"

#include "test_winsock.h"
#include "unique_resource.h"

namespace xotest {

uint16_t FreeUdpPort() {
    StartWinsock();
    // Port 0 makes bind choose; getsockname writes the choice back here.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    {
        const xodvnt::UniqueSocket probe(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        int length = sizeof(any);
        ::bind(probe.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&any), &length);
    }  // let go: nothing holds the port now
    return ::ntohs(any.sin_port);
}

}  // namespace xotest
