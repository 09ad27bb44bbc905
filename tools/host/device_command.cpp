// device: one conversation with a device over the stream channel: open,
// optionally write a text and read up to N bytes, then close.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_text.h"
#include "host_command.h"

namespace xohost {
namespace {

int RunDevice(HostSession& session, const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    const std::string& address = args[0];
    long port = 0, readCount = 0, readSize = 1024, waitMs = 1000;
    if (!ParseNumber(args[1], 1, 65535, port)) return 2;
    std::string text;
    bool send = false;
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        const std::string& option = args[i];
        if (option == "--send") {
            text = args[i + 1];
            send = true;
        } else if (option == "--read") {
            if (!ParseNumber(args[i + 1], 0, 1 << 20, readCount)) return 2;
        } else if (option == "--size") {
            if (!ParseNumber(args[i + 1], 1, 1 << 20, readSize)) return 2;
        } else if (option == "--wait") {
            if (!ParseNumber(args[i + 1], 0, 600000, waitMs)) return 2;
        } else {
            return 2;
        }
    }
    ClientHandle client = session.client();
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    const int32_t opened = session->OpenDevice(client, int32_t(port), address.c_str(), readSize);
    std::printf("open %s:%ld (read size %ld): %d\n", address.c_str(), port, readSize, int(opened));
    if (opened != 1) return 1;

    int rc = 0;
    if (send) {
        const int32_t sent = session->WriteDevice(client, text.data(), int32_t(text.size()));
        std::printf("write %u bytes: %d\n", unsigned(text.size()), int(sent));
        if (sent != int32_t(text.size())) rc = 1;
    }
    // Each read waits 50 ms at most; keep asking until N bytes came, the
    // device ended the stream, or the wait is over (also while bytes trickle in).
    std::string received;
    const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(waitMs);
    while (long(received.size()) < readCount) {
        std::vector<char> chunk(size_t(readCount) - received.size());
        const int32_t got = session->ReadDevice(client, chunk.data(), int32_t(chunk.size()));
        if (got < 0) {
            std::printf("read: -1 (error or the device closed the connection)\n");
            rc = 1;
            break;
        }
        received.append(chunk.data(), size_t(got));
        if (::GetTickCount64() >= deadline) break;
    }
    if (readCount > 0) {
        std::printf("read %u bytes: %s\n", unsigned(received.size()),
                    ShownBytes(received.data(), int(received.size())).c_str());
    }
    LARGE_INTEGER frequency, before, after;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&before);
    session->CloseDevice(client);
    ::QueryPerformanceCounter(&after);
    std::printf("close: %.3f ms\n",
                double(after.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart));
    return rc;
}

}  // namespace

const HostCommand kDeviceCommand = {
    "device", "<ip> <port> [--send TEXT] [--read N] [--size N] [--wait MS]",
    "open a device channel, write, read N bytes, close", RunDevice};

}  // namespace xohost
