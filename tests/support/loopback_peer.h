// A device played by the test itself: a TCP listener on 127.0.0.1 (any
// port) whose accepted connection the test drives byte by byte, so that
// what the library finds in its receive is known exactly.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

#include "unique_resource.h"

namespace xotest {

class LoopbackPeer {
public:
    LoopbackPeer();  // listening; throws when it cannot
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }
    // Takes the next connection (the library's connect completes without
    // it); false when none came within the limit.
    bool Accept(DWORD timeoutMs = 3000);
    void Send(const std::string& bytes);
    // Up to `count` bytes, waiting at most `timeoutMs` for them all.
    std::string Receive(size_t count, DWORD timeoutMs = 3000);
    // True when the library ended its side (end of stream) within the limit.
    bool SeesEndOfStream(DWORD timeoutMs = 3000);
    // From now on, a thread of the peer's reads (and drops) what comes and
    // ends the connection once the library has ended its side, as a device
    // does; EndAnswered() tells whether that happened.
    void AnswerEndOfStream();
    bool EndAnswered(DWORD timeoutMs = 3000);
    void Close();  // orderly end of the connection
    void Reset();  // abortive close: the library sees a reset

private:
    xodvnt::UniqueSocket listener_;
    xodvnt::UniqueSocket connection_;  // closed before the listener
    int port_ = 0;
    std::thread answerer_;
    std::atomic<bool> answered_{false};
};

// A loopback port that nothing listens on (bound once, then let go).
int UnusedLoopbackPort();

// Text made of `count` distinct-looking bytes.
std::string PatternBytes(size_t count, int seed = 0);

}  // namespace xotest
