/*
 * Starts Winsock, binds a socket of its own to the port on all local addresses, and puts the first
 * step that fails into words with the system's error text.
 */
#include <winsock2.h>

#include "command_report.h"
#include "system_message.h"
#include "udp_command_support.h"
#include "unique_resource.h"

namespace xohost {

std::string UdpOpenFailure(long port) {
    WSADATA data;
    // WSAStartup returns its error directly, and a failed start must not be paired with
    // WSACleanup, so this path leaves at once.
    if (const int started = ::WSAStartup(MAKEWORD(2, 2), &data)) {
        return "Windows Sockets did not start (" + SystemErrorText(DWORD(started)) + ")";
    }
    std::string reason;
    {
        // The inner block closes the socket before WSACleanup runs.
        xodvnt::UniqueSocket probe(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::htonl(INADDR_ANY);
        local.sin_port = ::htons(u_short(port));
        if (!probe) {
            reason = "no UDP socket could be made (" + SystemErrorText(::WSAGetLastError()) + ")";
        } else if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            // Read at once, before another call can replace the thread's last error.
            const int error = ::WSAGetLastError();
            reason = std::string(error == WSAEADDRINUSE ? "another program holds the port" :
                                 error == WSAEACCES     ? "the system refuses this port" :
                                                          "the port cannot be bound") +
                     " (" + SystemErrorText(DWORD(error)) + ")";
        } else {
            reason = "nothing holds the port, so the library stopped for another reason "
                     "(--trace shows it)";
        }
    }
    ::WSACleanup();
    return reason;
}

}  // namespace xohost
