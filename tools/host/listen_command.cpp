// listen: the UDP notification server as a host runs it: open it on a port,
// register devices by address and by node name, and print each datagram as
// it comes, until a count or a time limit; Ctrl-C ends it cleanly (the
// peers are deleted first, so that the close goes through).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_report.h"
#include "host_command.h"
#include "interrupt.h"
#include "status_message.h"
#include "udp_command_support.h"

namespace xohost {
namespace {

// Prints one datagram as a line with local time, sender, size and bytes. Only a datagram whose
// first byte is 1 is tried for a node name; when none is read, `node` stays empty and the line
// simply goes without it. The size is tested first, so data[0] is not read from an empty datagram.
void PrintDatagram(const UdpPeer& peer, uint16_t port, const char* data, int32_t size) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::string node;
    char name[xodvnt::kNodeNameMax + 1];
    if (size > 0 && data[0] == 1 &&
        xodvnt::ReadStatusNodeName(reinterpret_cast<const uint8_t*>(data), size_t(size), ::GetACP(),
                                   name)) {
        node = std::string(" node ") + name;
    }
    PrintLine("%02u:%02u:%02u.%03u from %s:%u %d bytes%s: %s\n", now.wHour, now.wMinute,
              now.wSecond, now.wMilliseconds, peer.ip, unsigned(port), int(size), node.c_str(),
              ShownBytes(data, size).c_str());
}

// Zero in `count` or `seconds` means no limit. The parser accepts values from 1 only, so zero can
// come only from these defaults.
struct ListenOptions {
    long port = XODVNT_DEFAULT_UDP_PORT;
    long count = 0;
    long seconds = 0;
    std::vector<UdpPeer> peers;
};

// Returns kExitDone with `options` filled, or the usage error's exit code.
int ParseListenOptions(const std::vector<std::string>& args, ListenOptions& options) {
    const HostCommand& command = kListenCommand;
    std::vector<std::string> given;
    // Every option takes a value, so the loop steps over name and value pairs.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        const bool known = option == "--port" || option == "--count" || option == "--seconds" ||
                           option == "--ip" || option == "--node";
        if (!known) return UnexpectedArgument(command, option);
        if (i + 1 >= args.size()) return UsageError(command, option + " needs a value");
        const std::string& value = args[i + 1];
        // --ip and --node may be repeated, since each one adds a peer; the other options may be
        // given once.
        if (option != "--ip" && option != "--node") {
            if (const int rc = RefuseRepeated(command, option, given)) return rc;
        }
        if (option == "--port") {
            if (!ParseNumber(value, 0, 65535, options.port)) {
                return BadNumber(command, option, value, 0, 65535);
            }
        } else if (option == "--count") {
            if (!ParseNumber(value, 1, 1000000, options.count)) {
                return BadNumber(command, option, value, 1, 1000000);
            }
        } else if (option == "--seconds") {
            if (!ParseNumber(value, 1, 86400, options.seconds)) {
                return BadNumber(command, option, value, 1, 86400);
            }
        } else {
            const bool byAddress = option == "--ip";
            if (byAddress && !IsDottedIpv4(value)) {
                return UsageError(command, NotDottedIpv4(option, value));
            }
            UdpPeer peer;
            // The peer's text fields have a fixed size with one place kept for the terminator,
            // hence the "- 1" in the message's limit.
            if (!MakePeer(byAddress ? XODVNT_PEER_BY_ADDRESS : XODVNT_PEER_BY_NODE, value, peer)) {
                return UsageError(
                    command, Text("%s takes 1 to %u characters, not \"%s\"", option.c_str(),
                                  unsigned((byAddress ? sizeof(peer.ip) : sizeof(peer.node)) - 1),
                                  value.c_str()));
            }
            options.peers.push_back(peer);
        }
    }
    if (options.peers.empty()) return UsageError(command, "needs at least one --ip or --node");
    // The count is checked after the loop, so the message can give the full number: 130 peers are
    // reported as 130, not as the 129th being refused.
    if (options.peers.size() > 128) {
        return UsageError(command,
                          Text("takes at most 128 peers, not %u", unsigned(options.peers.size())));
    }
    return kExitDone;
}

// Opens the server, registers the peers, reads in rounds, then deletes the peers and closes. Once
// the server is open, nothing returns before the close, and a new early exit has to keep to that.
int RunListen(HostSession& session, const std::vector<std::string>& args) {
    ListenOptions options;
    if (const int rc = ParseListenOptions(args, options)) return rc;
    std::vector<UdpPeer>& peers = options.peers;
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    // `bound` carries the wanted port in and the port in use out. With --port 0 the line printed
    // below is where the user learns which port was picked.
    uint16_t bound = uint16_t(options.port);
    if (session->OpenUdpServer(client, &bound) != XODVNT_OK) {
        return Failure(kListenCommand, Text("cannot open the UDP server on port %ld: %s (result %d)",
                                            options.port, UdpOpenFailure(options.port).c_str(),
                                            XODVNT_FAILED));
    }
    PrintLine("listening on port %u\n", unsigned(bound));
    for (const UdpPeer& peer : peers) {
        session->AddIpAddressUdpServer(client, &peer);
        PrintLine("peer %s\n", peer.type == XODVNT_PEER_BY_ADDRESS ? peer.ip : peer.node);
    }

    // Each read takes in at most one datagram, for whichever peer sent it;
    // asking the peers in turn hands every one out.
    const ULONGLONG deadline =
        options.seconds > 0 ? ::GetTickCount64() + ULONGLONG(options.seconds) * 1000 : 0;
    const long count = options.count;
    long received = 0;
    std::vector<char> buffer(256);
    // A zero `count` or `deadline` switches its test off. The time is looked at only between
    // rounds, and each read may wait 50 ms, so 128 silent peers can stretch the last round to
    // about 6.4 seconds. Interrupts and a closed output are therefore also checked before each
    // read.
    while (!Interrupted() && OutputWritable() && (count == 0 || received < count) &&
           (deadline == 0 || ::GetTickCount64() < deadline)) {
        for (UdpPeer& peer : peers) {
            // Each read may wait 50 ms: do not finish the round.
            if (Interrupted() || !OutputWritable()) break;
            uint16_t from = 0;
            // `from` is reset for each read and receives the sender's port. The buffer is reused,
            // so only the first `got` bytes belong to this datagram.
            const int32_t got =
                session->ReadUdpServer(client, buffer.data(), int32_t(buffer.size()), &peer, &from);
            // Results of zero or less are passed over without ending the loop, and the next peer
            // is asked.
            if (got > 0) {
                PrintDatagram(peer, from, buffer.data(), got);
                ++received;
                // Leaving in the middle of a round keeps the total from passing the count that was
                // asked for.
                if (count > 0 && received >= count) break;
            }
        }
    }
    // The close goes through only once the peer table is empty.
    for (const UdpPeer& peer : peers) session->DeleteIpAddressUdpServer(client, &peer);
    session->CloseUdpServer(client);
    // Tested only after the close, so losing the reader of the output still empties the peer table
    // first.
    if (!OutputWritable()) {
        return Failure(kListenCommand, Text("standard output is closed (its reader is gone): "
                                            "stopped after %ld datagrams; closed",
                                            received));
    }
    PrintLine("%ld datagrams%s; closed\n", received, Interrupted() ? ", interrupted" : "");
    // With interrupts and closed output ruled out, only the time limit can have ended the loop
    // early. For --count 5 --seconds 10 and three arrivals, the message reads "3 of 5 datagrams
    // came within 10 s". An interrupted run returns kExitDone here, and main replaces it with
    // kExitInterrupted.
    if (count > 0 && received < count && !Interrupted()) {
        return Failure(kListenCommand, Text("%ld of %ld datagrams came within %ld s", received,
                                            count, options.seconds));
    }
    return kExitDone;
}

}  // namespace

// Limits and the default port are spelled out in this text, so they have to be kept in step with
// ParseListenOptions and XODVNT_DEFAULT_UDP_PORT.
const HostCommand kListenCommand = {
    "listen", "[--port N] (--ip IP | --node NAME)... [--count N] [--seconds S]",
    "open the UDP server, print each device's datagrams, close", RunListen,
    "  --port N      the server's UDP port (0..65535, 0: any free port; default 54926)\n"
    "  --ip IP       a device named by its dotted IPv4 address (at most 16 characters)\n"
    "  --node NAME   a device named by the node name in its status messages (at most 34\n"
    "                characters); its address is learned from them\n"
    "                (--ip and --node: at least one, at most 128 in all)\n"
    "  --count N     end after N datagrams (1..1000000; default: no count); fewer\n"
    "                within --seconds is a failure (exit code 1)\n"
    "  --seconds S   end after S seconds (1..86400; default: no limit; Ctrl-C ends it too)\n"};

}  // namespace xohost
