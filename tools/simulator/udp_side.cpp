// The simulator's UDP side: one device on one loopback address that sends
// notification datagrams to a host's UDP server and answers what it gets.
//   --udp <from-ip> <to-ip>:<port> [node=<name>] [status] [plain=<text>]...
//         [count=<n>] [interval=<ms>]
// Each round sends, in the order given, the status message (type byte 1,
// then STATE="RUN";NODENAME="<name>";SEQ="<round>";) and each plain text;
// with neither given it sends the status message. count=0 repeats until the
// simulator stops. Every datagram it receives is answered with "answer:"
// and the same bytes, and reported on standard output.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "loopback_endpoint.h"
#include "simulator_output.h"
#include "simulator_side.h"
#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

// Built by StartUdp and then handed to the device's thread, which is its only user from then on
// and deletes it.
struct UdpDevice {
    xodvnt::UniqueSocket socket;
    std::string from;
    sockaddr_in to{};
    std::string node = "DEVSIM";
    std::vector<std::string> messages;  // "" marks the status message
    unsigned long count = 1;
    unsigned long intervalMs = 1000;
};

std::string StatusMessage(const std::string& node, unsigned long round) {
    // The explicit length 4 keeps the three zero bytes, where a plain C string would end after the
    // first byte. The message also ends in a zero byte: for node DEVSIM and round 1 it is 4 + 38 +
    // 1 = 43 bytes.
    return std::string("\x01\x00\x00\x00", 4) + "STATE=\"RUN\";NODENAME=\"" + node + "\";SEQ=\"" +
           std::to_string(round) + "\";" + std::string(1, '\0');
}

void SendRound(const UdpDevice& device, unsigned long round) {
    for (const std::string& message : device.messages) {
        // An empty entry can only mean the status message, because ParseOption refuses "plain="
        // without text. The status is built anew each time, as it carries the round number.
        const std::string bytes = message.empty() ? StatusMessage(device.node, round) : message;
        ::sendto(device.socket.get(), bytes.data(), int(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&device.to), sizeof(device.to));
    }
}

void AnswerOne(const UdpDevice& device) {
    char buffer[2048];
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int got = ::recvfrom(device.socket.get(), buffer, sizeof(buffer), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Winsock can report here that an earlier datagram found no receiver. Returning keeps the
    // device running through that.
    if (got < 0) return;
    Say("udp: %s got %d bytes from %s:%u\n", device.from.c_str(), got, ::inet_ntoa(from.sin_addr),
        unsigned(::ntohs(from.sin_port)));
    // Uses the received length, so zero bytes in the data are kept, and an empty datagram gets
    // just "answer:". The reply goes to the sender's address, which need not be the configured
    // target.
    const std::string answer = "answer:" + std::string(buffer, size_t(got));
    ::sendto(device.socket.get(), answer.data(), int(answer.size()), 0,
             reinterpret_cast<const sockaddr*>(&from), fromLength);
}

// One thread both sends the rounds and answers datagrams, so the device needs no lock. After the
// last round it keeps answering until the simulator stops.
DWORD WINAPI Serve(LPVOID parameter) {
    std::unique_ptr<UdpDevice> device(static_cast<UdpDevice*>(parameter));
    unsigned long sent = 0;
    // Starting at the current time makes the first round due at once.
    ULONGLONG next = ::GetTickCount64();
    while (!StopRequested()) {
        const ULONGLONG now = ::GetTickCount64();
        if ((device->count == 0 || sent < device->count) && now >= next) {
            SendRound(*device, ++sent);
            // Counted from this pass, not from the time the round was due, so delays are not
            // caught up in a burst. With an interval of 1000, a round due at 5000 but sent at 5010
            // puts the next at 6010.
            next = now + device->intervalMs;
        }
        // select changes the set it is given, so it is filled again on every pass.
        fd_set read;
        FD_ZERO(&read);
        FD_SET(device->socket.get(), &read);
        // Waits at most 20 ms, which bounds how late a due round or a stop request is noticed
        // while nothing arrives.
        timeval limit{0, 20000};
        if (::select(0, &read, nullptr, nullptr, &limit) == 1) AnswerOne(*device);
    }
    return 0;
}

bool ParseCount(const std::string& text, unsigned long high, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value: with a 32-bit long, "-4294967295" would
    // come out as 1. Too large numbers come back as the highest value and fail the `high` check.
    return !text.empty() && text[0] != '-' && *end == '\0' && out <= high;
}

bool ParseOption(const std::string& word, UdpDevice& device) {
    if (word == "status") {
        device.messages.push_back("");
        return true;
    }
    if (word.rfind("plain=", 0) == 0 && word.size() > 6) {
        device.messages.push_back(word.substr(6));
        return true;
    }
    if (word.rfind("node=", 0) == 0) {
        device.node = word.substr(5);
        return !device.node.empty();
    }
    if (word.rfind("count=", 0) == 0) return ParseCount(word.substr(6), 1000000, device.count);
    if (word.rfind("interval=", 0) == 0) {
        return ParseCount(word.substr(9), 3600000, device.intervalMs);
    }
    return false;
}

bool StartUdp(const std::vector<std::string>& args, std::string& error) {
    if (args.size() < 2) {
        error = "needs <from-ip> <to-ip>:<port>";
        return false;
    }
    std::unique_ptr<UdpDevice> device(new UdpDevice);
    sockaddr_in local;
    // Port 0 lets the system pick the device's own port. The target below must name a real one,
    // since nothing can be sent to port 0.
    if (!ParseLoopbackEndpoint(args[0] + ":0", local)) {
        error = "bad loopback address " + args[0];
        return false;
    }
    if (!ParseLoopbackEndpoint(args[1], device->to) || device->to.sin_port == 0) {
        error = "bad loopback endpoint " + args[1];
        return false;
    }
    device->from = args[0];
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (!ParseOption(args[i], *device)) {
            // Names only the part before '='; a word without '=' is shown whole.
            error = "bad option " + args[i].substr(0, args[i].find('='));
            return false;
        }
    }
    if (device->messages.empty()) device->messages.push_back("");

    device->socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    int length = sizeof(local);
    if (!device->socket ||
        ::bind(device->socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::getsockname(device->socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot bind " + args[0] + " (" + xohost::SystemErrorText(::WSAGetLastError()) + ")";
        return false;
    }
    const unsigned port = ::ntohs(local.sin_port);
    // The unique_ptr keeps the device until the thread exists, so each error return frees it.
    const xodvnt::UniqueHandle thread(::CreateThread(nullptr, 0, Serve, device.get(), 0, nullptr));
    if (!thread) {
        error = "cannot start the device thread";
        return false;
    }
    // Uses `args` and the copied port instead of the device, which the running thread may already
    // have deleted if a stop came early.
    Say("udp: device %s port %u sends to %s\n", args[0].c_str(), port, args[1].c_str());
    device.release();  // the device's thread owns it now
    return true;
}

}  // namespace

const SimulatorSide kUdpSide = {
    "udp",
    "<from-ip> <to-ip>:<port> [node=<name>] [status] [plain=<text>]... [count=<n>]\n"
    "        [interval=<ms>]",
    "      A device on the loopback address <from-ip> that sends datagrams to a host's UDP\n"
    "      server at <to-ip>:<port>. Each round sends, in the order given, the status\n"
    "      message (status: type byte 1, then STATE=\"RUN\";NODENAME=\"<name>\";SEQ=\"<round>\";)\n"
    "      and each plain text; with neither given, the status message. Defaults: node=DEVSIM,\n"
    "      count=1 round (0: until the simulator stops), interval=1000 ms. It answers every\n"
    "      datagram it gets with \"answer:\" and the same bytes. Reports \"udp: device <from-ip>\n"
    "      port N sends to <to-ip>:<port>\" and \"udp: <from-ip> got N bytes from ADDR:PORT\".\n",
    StartUdp};

}  // namespace devsim
