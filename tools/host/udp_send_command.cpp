// udp-send: one datagram from the UDP server socket to an address and port,
// and, with --reply, the answer that comes back from that address.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_report.h"
#include "host_command.h"
#include "interrupt.h"
#include "udp_command_support.h"

namespace xohost {
namespace {

struct UdpSendOptions {
    std::string address;
    long port = 0;
    std::string text;
    long fromPort = 0;
    long replyMs = 0;  // 0: no reply awaited
    UdpPeer peer;
};

// Returns kExitDone with `options` filled, or the usage error's exit code.
int ParseUdpSendOptions(const std::vector<std::string>& args, UdpSendOptions& options) {
    const HostCommand& command = kUdpSendCommand;
    if (args.size() < 3) {
        static const char* const kMissing[] = {"needs the device's <ip>, its <port> and the <text>",
                                               "needs the device's <port> and the <text>",
                                               "needs the <text> to send"};
        // The count of arguments, 0 to 2 here, picks the message that names what is still missing.
        return UsageError(command, kMissing[args.size()]);
    }
    options.address = args[0];
    // MakePeer also fills options.peer, which RunUdpSend and AwaitReply later hand to the library.
    if (!IsDottedIpv4(options.address) ||
        !MakePeer(XODVNT_PEER_BY_ADDRESS, options.address, options.peer)) {
        return UsageError(command, NotDottedIpv4("<ip>", options.address));
    }
    if (!ParseNumber(args[1], 1, 65535, options.port)) {
        return BadNumber(command, "<port>", args[1], 1, 65535);
    }
    options.text = args[2];
    std::vector<std::string> given;
    // Options come in pairs after the three fixed arguments: in "<ip> <port> <text> --reply 500"
    // the option is at 3 and its value at 4. An unknown word is reported as such before a missing
    // value is.
    for (std::size_t i = 3; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (option != "--from-port" && option != "--reply") {
            return UnexpectedArgument(command, option);
        }
        if (i + 1 >= args.size()) return UsageError(command, option + " needs a value");
        if (const int rc = RefuseRepeated(command, option, given)) return rc;
        const std::string& value = args[i + 1];
        if (option == "--from-port") {
            if (!ParseNumber(value, 0, 65535, options.fromPort)) {
                return BadNumber(command, option, value, 0, 65535);
            }
        } else if (!ParseNumber(value, 1, 600000, options.replyMs)) {
            return BadNumber(command, option, value, 1, 600000);
        }
    }
    return kExitDone;
}

// Polls for the device's answer until it comes, the wait is over or an
// interrupt came.
int AwaitReply(HostSession& session, ClientHandle client, UdpSendOptions& options) {
    // Holds the answer as counted bytes with no terminator, so the print below goes by `got`.
    std::vector<char> buffer(256);
    int32_t got = 0;
    uint16_t from = 0;
    // The 64-bit tick count does not wrap in practice, so a plain comparison is enough: --reply
    // 500 at tick 10000 ends at 10500.
    const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(options.replyMs);
    // A result of zero or below counts as nothing yet, so a failed read is tried again until the
    // deadline.
    while (got <= 0 && ::GetTickCount64() < deadline && !Interrupted()) {
        got = session->ReadUdpServer(client, buffer.data(), int32_t(buffer.size()), &options.peer,
                                     &from);
    }
    // Tested before the interrupt, so an answer already read is still printed. An interrupt
    // without an answer ends as done, not as a failure.
    if (got > 0) {
        PrintLine("reply from %s:%u %d bytes: %s\n", options.address.c_str(), unsigned(from),
                  int(got), ShownBytes(buffer.data(), got).c_str());
        return kExitDone;
    }
    if (Interrupted()) return kExitDone;
    return Failure(kUdpSendCommand, Text("no answer from %s within %ld ms", options.address.c_str(),
                                         options.replyMs));
}

// Until the server is open an error can return at once. After that the result is kept in `rc`, so
// every path reaches the clean-up at the end.
int RunUdpSend(HostSession& session, const std::vector<std::string>& args) {
    UdpSendOptions options;
    if (const int rc = ParseUdpSendOptions(args, options)) return rc;
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    // Passed by address and printed later as the port sent from, while options.fromPort keeps the
    // port asked for, which the failure message needs.
    uint16_t bound = uint16_t(options.fromPort);
    if (session->OpenUdpServer(client, &bound) != XODVNT_OK) {
        return Failure(kUdpSendCommand,
                       Text("cannot open the UDP server on port %ld: %s (result %d)",
                            options.fromPort, UdpOpenFailure(options.fromPort).c_str(),
                            XODVNT_FAILED));
    }
    // Entered before the datagram goes out, so the peer is already in the table when a quick
    // answer arrives.
    if (options.replyMs > 0) session->AddIpAddressUdpServer(client, &options.peer);
    const std::string& text = options.text;
    const int32_t sent = session->WriteUdpServer(client, text.data(), int32_t(text.size()),
                                                 options.address.c_str(), uint16_t(options.port));
    PrintLine("send %u bytes from port %u to %s:%ld: %d\n", unsigned(text.size()), unsigned(bound),
              options.address.c_str(), options.port, int(sent));
    int rc = kExitDone;
    // Only the full length counts as sent; a shorter count or a negative result is a failure, and
    // then no reply is awaited.
    if (sent != int32_t(text.size())) {
        rc = Failure(kUdpSendCommand,
                     Text("the datagram to %s was not sent: the socket did not become writable "
                          "within 5000 ms, or the system refused it (result %d)",
                          options.address.c_str(), int(sent)));
    } else if (options.replyMs > 0) {
        rc = AwaitReply(session, client, options);
    }
    // The close goes through only once the peer table is empty.
    if (options.replyMs > 0) session->DeleteIpAddressUdpServer(client, &options.peer);
    session->CloseUdpServer(client);
    return rc;
}

}  // namespace

// The ranges in this help are the limits ParseUdpSendOptions checks, so a change to one must be
// made in both.
const HostCommand kUdpSendCommand = {
    "udp-send", "<ip> <port> <text> [--from-port N] [--reply MS]",
    "send one datagram from the UDP server socket", RunUdpSend,
    "  <ip> <port>    the device: a dotted IPv4 address and a UDP port (1..65535)\n"
    "  <text>         the datagram's bytes\n"
    "  --from-port N  the server's own UDP port (0..65535; default 0: any free port)\n"
    "  --reply MS     wait up to MS milliseconds for the device's answer and print it\n"
    "                 (1..600000; default: no wait)\n"};

}  // namespace xohost
