#include "udp/udp_tables.h"

#include <cstring>

namespace xodvnt {

SenderText::SenderText(const sockaddr_in& sender) : text{} {
    // inet_ntoa's storage is shared by the thread's later calls: copy at once.
    const char* dotted = ::inet_ntoa(sender.sin_addr);
    for (size_t i = 0; dotted != nullptr && i + 1 < sizeof(text) && dotted[i] != '\0'; ++i) {
        text[i] = dotted[i];
    }
}

void RemoveDatagram(UdpServerState& state, int32_t index) {
    --state.queuedCount;
    std::memmove(&state.queue[index], &state.queue[index + 1],
                 sizeof(UdpDatagram) * static_cast<size_t>(state.queuedCount - index));
}

}  // namespace xodvnt
