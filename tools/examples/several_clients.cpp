// Several client objects on several threads: one client object must not be
// used from two threads at once, so each thread makes its own, and each has
// its own conversation with the device. The UDP server and the address
// services are shared by the process; the device channels are not.
//   several_clients <device-ip> <port> <threads>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "xodvnt.hpp"

namespace {

// One thread's conversation: its own client, its own channel; returns what
// the device sent back.
std::string Converse(const char* address, int32_t port, const std::string& text) {
    xodvnt::Client client(xodvnt::LinkedApi());
    xodvnt::DeviceChannel channel = client.OpenDevice(port, address, 256);
    if (!channel || channel.Write(text).bytes != static_cast<int32_t>(text.size())) return "";
    std::string answer;
    char buffer[64];
    for (int idle = 0; answer.size() < text.size() && idle < 40;) {
        const xodvnt::TransferResult got = channel.Read(buffer, text.size() - answer.size());
        if (got.status == xodvnt::Transfer::Error) break;
        if (got.status == xodvnt::Transfer::Nothing) ++idle;
        answer.append(buffer, static_cast<std::size_t>(got.bytes));
    }
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc == 4 ? std::atoi(argv[3]) : 0;
    if (count < 1 || count > 64) {
        std::fprintf(stderr, "usage: several_clients <device-ip> <port> <threads: 1 to 64>\n");
        return 2;
    }
    const char* address = argv[1];
    const int32_t port = std::atoi(argv[2]);

    std::vector<std::string> answers(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&answers, i, address, port] {
            answers[i] = Converse(address, port, "client " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();

    int matched = 0;
    for (int i = 0; i < count; ++i) {
        const bool same = answers[i] == "client " + std::to_string(i);
        matched += same ? 1 : 0;
        std::printf("thread %d: %s\n", i, same ? answers[i].c_str() : "no answer");
    }
    std::printf("%d of %d conversations answered\n", matched, count);
    return matched == count ? 0 : 1;
}
