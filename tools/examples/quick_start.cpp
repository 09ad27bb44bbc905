// Quick start in C++: a device conversation through xodvnt.hpp. Every
// resource has an owner, so each is let go at the end of its scope whatever
// path the program takes. With --trace the library's calls show on standard
// error, turned on here at run time.
//   quick_start [--trace] <device-ip> <port> <text>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xodvnt.hpp"

int main(int argc, char** argv) {
    const bool trace = argc > 1 && std::strcmp(argv[1], "--trace") == 0;
    if (argc != (trace ? 5 : 4)) {
        std::fprintf(stderr, "usage: quick_start [--trace] <device-ip> <port> <text>\n");
        return 2;
    }
    const char* address = argv[trace ? 2 : 1];
    const int32_t port = std::atoi(argv[trace ? 3 : 2]);
    const std::string_view text = argv[trace ? 4 : 3];

    // XODVNT.dll (linked) opened its trace before main(); change it now.
    if (trace && (xodvnt::TraceSetting("XODBGOUT_STDERR", "1") != xodvnt::TraceResult::Changed ||
                  xodvnt::TraceSetting("XODBGOUT_LEVELS", "CALL") !=
                      xodvnt::TraceResult::Changed)) {
        std::fprintf(stderr, "the trace cannot be turned on (is XoDbgOut.dll beside XODVNT.dll?)\n");
        return 1;
    }

    xodvnt::Client client(xodvnt::LinkedApi());
    if (!client) {
        std::fprintf(stderr, "no memory for a client object\n");
        return 1;
    }
    // 1024: the size of the channel's receive buffer. Closed at the end of main.
    xodvnt::DeviceChannel channel = client.OpenDevice(port, address, 1024);
    if (!channel) {
        std::printf("cannot connect to %s:%d\n", address, static_cast<int>(port));
        return 1;
    }
    const xodvnt::TransferResult sent = channel.Write(text);
    if (!sent || static_cast<std::size_t>(sent.bytes) != text.size()) {
        std::printf("the device did not take %zu bytes\n", text.size());
        return 1;
    }
    // Each read waits at most 50 ms: give the device about two seconds.
    std::string answer;
    char buffer[256];
    for (int idle = 0; answer.size() < text.size() && idle < 40;) {
        const std::size_t wanted = std::min(sizeof(buffer), text.size() - answer.size());
        const xodvnt::TransferResult got = channel.Read(buffer, wanted);
        if (got.status == xodvnt::Transfer::Error) break;  // or the device closed
        if (got.status == xodvnt::Transfer::Nothing) ++idle;
        answer.append(buffer, static_cast<std::size_t>(got.bytes));
    }
    std::printf("sent %d bytes, read back %zu: %s\n", static_cast<int>(sent.bytes),
                answer.size(), answer.c_str());
    return answer == text ? 0 : 1;
}
