#include "loopback_peer.h"

#include <stdexcept>

#include "socket_wait.h"
#include "test_winsock.h"

namespace xotest {
namespace {

bool Readable(SOCKET s, DWORD timeoutMs) {
    return xodvnt::WaitForSocket(s, xodvnt::Readiness::kReadable, long(timeoutMs)) == 1;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(u_short(port));
    address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    return address;
}

}  // namespace

LoopbackPeer::LoopbackPeer() {
    StartWinsock();
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof(address);
    if (!listener_ ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_.get(), 4) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback peer cannot listen");
    }
    port_ = ::ntohs(address.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    if (answerer_.joinable()) answerer_.join();
}

bool LoopbackPeer::Accept(DWORD timeoutMs) {
    if (!Readable(listener_.get(), timeoutMs)) return false;
    connection_.reset(::accept(listener_.get(), nullptr, nullptr));
    return bool(connection_);
}

void LoopbackPeer::Send(const std::string& bytes) {
    if (::send(connection_.get(), bytes.data(), int(bytes.size()), 0) != int(bytes.size())) {
        throw std::runtime_error("loopback peer: short send");
    }
    // Loopback delivers within the send; a moment more makes it certain that
    // the bytes wait as one in the library's socket.
    ::Sleep(10);
}

std::string LoopbackPeer::Receive(size_t count, DWORD timeoutMs) {
    std::string received;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (received.size() < count) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline || !Readable(connection_.get(), DWORD(deadline - now))) break;
        char buffer[4096];
        const int want = int(count - received.size() < sizeof(buffer) ? count - received.size()
                                                                         : sizeof(buffer));
        const int got = ::recv(connection_.get(), buffer, want, 0);
        if (got <= 0) break;
        received.append(buffer, size_t(got));
    }
    return received;
}

bool LoopbackPeer::SeesEndOfStream(DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline || !Readable(connection_.get(), DWORD(deadline - now))) return false;
        char buffer[4096];
        const int got = ::recv(connection_.get(), buffer, sizeof(buffer), 0);
        if (got == 0) return true;
        if (got < 0) return false;
    }
}

void LoopbackPeer::AnswerEndOfStream() {
    answerer_ = std::thread([this] {
        if (SeesEndOfStream(10000)) {
            answered_ = true;
            Close();
        }
    });
}

bool LoopbackPeer::EndAnswered(DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!answered_ && ::GetTickCount64() < deadline) ::Sleep(5);
    if (answered_ && answerer_.joinable()) answerer_.join();
    return answered_;
}

void LoopbackPeer::Close() { connection_.reset(); }

void LoopbackPeer::Reset() {
    linger abortive{1, 0};
    ::setsockopt(connection_.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                 sizeof(abortive));
    Close();
    ::Sleep(10);
}

int UnusedLoopbackPort() {
    StartWinsock();
    sockaddr_in address = Loopback(0);
    {
        const xodvnt::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        int length = sizeof(address);
        ::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &length);
    }  // let go: nothing listens on the port now
    return ::ntohs(address.sin_port);
}

std::string PatternBytes(size_t count, int seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + size_t(seed) * 13 + 1) & 0xFF);
    return bytes;
}

}  // namespace xotest
