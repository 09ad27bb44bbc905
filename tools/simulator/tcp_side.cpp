// TCP side of the device simulator: a device that accepts stream connections
// on a loopback address and, per connection, plays the behaviour its options
// ask for. Each --tcp on the command line is one listener of its own.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "loopback_endpoint.h"
#include "simulator_output.h"
#include "simulator_side.h"
#include "socket_wait.h"
#include "system_message.h"
#include "unique_resource.h"

namespace devsim {
namespace {

// One set of options per listener. It is filled in before the listener's thread starts and only
// read after that, so connection threads share it without a lock.
struct TcpBehaviour {
    std::string listenAddress = "127.0.0.1:0";
    bool echo = false;
    std::string greeting;     // sent once on accept
    long streamBytes = 0;     // then this many pattern bytes
    long closeAfter = -1;     // close once this many bytes came in (0: at once)
    bool hold = false;        // keep the connection when the host ends its side
    bool reset = false;       // close by reset instead of an orderly end
    std::string eofReply;     // sent when the host ends its side
};

// Allocated by StartTcp and never deleted once its accept thread runs. Connection threads keep
// pointers to the behaviour in it, even after the accept loop has ended.
struct Listener {
    xodvnt::UniqueSocket socket;
    TcpBehaviour behaviour;
};

// Shared by the accept threads of all listeners, so it is only changed with InterlockedIncrement.
// The first connection gets ID 1, and IDs do not repeat between listeners.
LONG g_connections = 0;

// Appends to `out` instead of replacing it: "0D0A" adds the two bytes 13 and 10. Bytes decoded
// before a bad pair stay in `out`, so callers must give up on false.
bool ParseHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character that is no hex digit. For "4G" it stops after one
        // character, and the pair is refused.
        if (end != pair.c_str() + 2) return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

bool ParseCount(const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol returns 0 for "" and leaves `end` at the
    // terminator, which would pass as a valid 0. "12x" fails since `end` stops at the x.
    return !text.empty() && *end == '\0' && out >= 0;
}

// A word that takes a value uses up the next word whatever it is, so "send echo" sends the text
// "echo" and does not turn echoing on. Such a word in last place has no value and ends in the
// error branch.
bool ParseOptions(const std::vector<std::string>& args, TcpBehaviour& b, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "echo") {
            b.echo = true;
        } else if (word == "hold") {
            b.hold = true;
        } else if (word == "reset") {
            b.reset = true;
        } else if (word == "listen" && hasValue) {
            b.listenAddress = args[++i];
        } else if (word == "send" && hasValue) {
            // Adds to the same greeting as send-hex, so texts and bytes go out in command line
            // order: "send A send-hex 0A" sends A and a line feed.
            b.greeting += args[++i];
        } else if (word == "send-hex" && hasValue) {
            if (!ParseHex(args[++i], b.greeting)) {
                error = "bad hex " + args[i];
                return false;
            }
        } else if (word == "stream" && hasValue) {
            if (!ParseCount(args[++i], b.streamBytes)) {
                error = "bad count " + args[i];
                return false;
            }
        } else if (word == "close-after" && hasValue) {
            if (!ParseCount(args[++i], b.closeAfter)) {
                error = "bad count " + args[i];
                return false;
            }
        } else if (word == "eof-reply" && hasValue) {
            b.eofReply += args[++i];
        } else {
            error = "unknown or incomplete option " + word;
            return false;
        }
    }
    return true;
}

// send may take fewer bytes than offered, so the loop moves on by what was really taken. With full
// sends, 150000 bytes go out as 65536, 65536 and 18928. A length of 0 succeeds without sending.
bool SendAll(SOCKET s, const char* data, long length) {
    while (length > 0) {
        const int sent = ::send(s, data, int(length > 65536 ? 65536 : length), 0);
        if (sent <= 0) return false;
        data += sent;
        length -= sent;
    }
    return true;
}

bool SendStream(SOCKET s, long count) {
    char chunk[4096];
    for (long offset = 0; offset < count;) {
        const long n = count - offset < long(sizeof(chunk)) ? count - offset : long(sizeof(chunk));
        // The value comes from the offset in the whole stream, not in the chunk, so the pattern
        // runs on across chunks. A count of 5000 goes out as 4096 and 904 bytes, and its last byte
        // is 4999 & 0xFF = 0x87.
        for (long i = 0; i < n; ++i) chunk[i] = static_cast<char>((offset + i) & 0xFF);
        if (!SendAll(s, chunk, n)) return false;
        offset += n;
    }
    return true;
}

void EndConnection(xodvnt::UniqueSocket& s, long id, bool reset) {
    if (reset) {
        // Linger on with a timeout of 0 makes the close drop unsent data and send a reset instead
        // of an orderly end. It must be set before the socket is closed below.
        linger abortive{1, 0};
        ::setsockopt(s.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                     sizeof(abortive));
        Say("tcp reset %ld\n", id);
    } else {
        Say("tcp closed %ld\n", id);
    }
    s.reset();
}

// Waits until `s` is readable or the simulator stops; false on stop.
bool AwaitReadable(SOCKET s) {
    // Waits in short steps so that a stop request is noticed on an idle socket. Any nonzero result
    // counts as readable, which leaves it to the following accept or recv to find out about
    // errors.
    while (!StopRequested()) {
        if (xodvnt::WaitForSocket(s, xodvnt::Readiness::kReadable, 50) != 0) return true;
    }
    return false;
}

// Runs one connection from start to end on its own thread and owns the socket. Greeting and stream
// go out in full before the first read, so incoming bytes are neither echoed nor counted until
// then. When the simulator stops, the loop ends without a "tcp closed" line.
void Serve(xodvnt::UniqueSocket connection, const TcpBehaviour& b, long id) {
    const SOCKET s = connection.get();
    if (!b.greeting.empty() && !SendAll(s, b.greeting.data(), long(b.greeting.size()))) {
        return EndConnection(connection, id, false);
    }
    if (b.streamBytes > 0 && !SendStream(s, b.streamBytes)) {
        return EndConnection(connection, id, false);
    }
    if (b.closeAfter == 0) return EndConnection(connection, id, b.reset);

    long total = 0;
    char buffer[4096];
    while (AwaitReadable(s)) {
        const int received = ::recv(s, buffer, sizeof(buffer), 0);
        if (received < 0) {
            Say("tcp error %ld %ld\n", id, long(::WSAGetLastError()));
            return;
        }
        if (received == 0) {
            Say("tcp eof %ld %ld\n", id, total);
            if (!b.eofReply.empty()) SendAll(s, b.eofReply.data(), long(b.eofReply.size()));
            // The host has only ended its sending side, so this side can stay open and still send.
            // The thread stays here until the simulator stops, and only then closes.
            if (b.hold) {
                while (!StopRequested()) ::Sleep(20);
            }
            return EndConnection(connection, id, b.reset);
        }
        total += received;
        if (b.echo) SendAll(s, buffer, received);
        // Checked after echoing and on whole reads, so the total may pass the limit. With
        // close-after 10 and two reads of 8 bytes, all 16 are echoed before the connection closes.
        if (b.closeAfter > 0 && total >= b.closeAfter) {
            return EndConnection(connection, id, b.reset);
        }
    }
}

// Carries a connection to its thread, since CreateThread passes just one pointer. The receiving
// thread deletes it.
struct ConnectionStart {
    xodvnt::UniqueSocket socket;
    const TcpBehaviour* behaviour;
    long id;
};

DWORD WINAPI ConnectionThread(LPVOID param) {
    ConnectionStart* start = static_cast<ConnectionStart*>(param);
    Serve(std::move(start->socket), *start->behaviour, start->id);
    delete start;
    return 0;
}

DWORD WINAPI AcceptThread(LPVOID param) {
    Listener* listener = static_cast<Listener*>(param);
    while (AwaitReadable(listener->socket.get())) {
        xodvnt::UniqueSocket s(::accept(listener->socket.get(), nullptr, nullptr));
        // A failed accept costs only that connection; the listener goes on waiting.
        if (!s) continue;
        const long id = ::InterlockedIncrement(&g_connections);
        Say("tcp accept %ld\n", id);
        ConnectionStart* start = new ConnectionStart{std::move(s), &listener->behaviour, id};
        // The handle is closed at the end of this pass, which does not stop the thread. Once the
        // thread is created it owns `start`, so it may be touched here only when creation failed.
        const xodvnt::UniqueHandle thread(
            ::CreateThread(nullptr, 0, ConnectionThread, start, 0, nullptr));
        if (!thread) {
            EndConnection(start->socket, id, false);
            delete start;
        }
    }
    listener->socket.reset();
    return 0;
}

bool StartTcp(const std::vector<std::string>& args, std::string& error) {
    TcpBehaviour behaviour;
    if (!ParseOptions(args, behaviour, error)) return false;
    sockaddr_in local;
    if (!ParseLoopbackEndpoint(behaviour.listenAddress, local)) {
        error = "listen " + behaviour.listenAddress +
                ": not a loopback address and port (127.x.x.x:0..65535)";
        return false;
    }

    xodvnt::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s) {
        error = "cannot create a socket";
        return false;
    }
    int length = sizeof(local);
    // getsockname overwrites `local` with the bound address. That is how the report below shows
    // the real port when port 0 asked for any free one.
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::listen(s.get(), SOMAXCONN) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot listen on " + behaviour.listenAddress + " (" +
                xohost::SystemErrorText(::WSAGetLastError()) + ")";
        return false;
    }
    Say("tcp %s:%u\n", ::inet_ntoa(local.sin_addr), unsigned(::ntohs(local.sin_port)));
    // Lives as long as the process: its threads serve until it ends.
    Listener* listener = new Listener{std::move(s), behaviour};
    const xodvnt::UniqueHandle thread(
        ::CreateThread(nullptr, 0, AcceptThread, listener, 0, nullptr));
    if (!thread) {
        error = "cannot start a thread";
        return false;
    }
    return true;
}

}  // namespace

// The option words in these texts are the ones ParseOptions compares against, so change both
// together.
const SimulatorSide kTcpSide = {
    "tcp",
    "[listen ADDR:PORT] [echo] [send TEXT] [send-hex HEX] [stream N] [close-after N] [hold]\n"
    "        [reset] [eof-reply TEXT]",
    "      A device that takes TCP connections on ADDR:PORT, loopback only (default\n"
    "      127.0.0.1:0: any free port); reports \"tcp ADDR:PORT\". Per connection it\n"
    "      sends TEXT (send) or the bytes of HEX (send-hex), then N pattern bytes 00 01 02 ...\n"
    "      (stream); echoes what comes in (echo); closes after N bytes came in (close-after;\n"
    "      0: at once; default: never) or when the host ends its side, first sending TEXT\n"
    "      (eof-reply) and waiting for the simulator to stop (hold); by reset if asked.\n"
    "      Reports \"tcp accept ID\", \"tcp eof ID BYTES\", \"tcp closed ID\", \"tcp reset ID\".\n",
    StartTcp};

}  // namespace devsim
