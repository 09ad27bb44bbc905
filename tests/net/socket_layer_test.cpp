// The socket layer's operations called directly (the library linked
// statically, the recording debug-output library beside this program):
// the transfer family on an invalid socket, the wait limits, and the UDP
// operations with real datagrams on loopback.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "net/xonet.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "trace_match.h"
#include "trace_words.h"
#include "unique_resource.h"

using namespace xodvnt;
using xotest::Recorder;
using xotest::TraceLine;
using Lines = std::vector<TraceLine>;

namespace {

std::string Sock(SOCKET s) { return std::to_string(static_cast<int>(s)); }

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    return address;
}

uint16_t PortOf(SOCKET s) {
    sockaddr_in address{};
    int length = sizeof(address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ::ntohs(address.sin_port);
}

// A UDP socket of the test's own on 127.0.0.1, any port.
struct UdpEnd {
    UdpEnd() : socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
        sockaddr_in local = Loopback(0);
        ::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
        port = PortOf(socket.get());
    }
    UniqueSocket socket;
    uint16_t port;
};

class SocketLayer : public ::testing::Test {
protected:
    void SetUp() override {
        TraceOpen("DVNET");
        recorder.Clear();
    }
    void TearDown() override { TraceRelease(); }
    Lines TakeLines() { return recorder.TakeTraces(); }

    Recorder recorder;  // before the trace opens, so that the double finds it
    XoNet winsock;      // starts Windows Sockets for the test
};

// Each member of the transfer family given INVALID_SOCKET.
struct InvalidCase {
    const char* name;
    std::function<int32_t()> call;
    Lines lines;
};
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class TransferOnInvalidSocket : public SocketLayer,
                                public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(TransferOnInvalidSocket, TracesAndFails) {
    const InvalidCase& c = GetParam();
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(TakeLines(), c.lines);
    EXPECT_TRUE(recorder.Dumps().empty());
}

char g_buffer[300];
sockaddr_in g_address = Loopback(9);

INSTANTIATE_TEST_SUITE_P(
    Family, TransferOnInvalidSocket,
    ::testing::Values(
        InvalidCase{"ReadDevice",
                    [] { return XoNet::ReadDevice(INVALID_SOCKET, g_buffer, 64, 50); },
                    {{xotest::kNetError, "XoNet:: ReadDevice Sock INVALID\n"},
                     {xotest::kNetError, "XoNet:: ReadDevice select Error[10038]\n"}}},
        InvalidCase{
            "SendDevice",
            [] { return XoNet::SendDevice(INVALID_SOCKET, g_buffer, 7, 5000); },
            {{xotest::kNetError, "XoNet:: SendDevice Sock INVALID\n"},
             {xotest::kNetError, "XoNet:: SendDevice select Error[10038]\n"},
             {xotest::kNetData, "XoNet:: SendDevice Sock[-1] WriteSize[7]\n"},
             {xotest::kNetError, "XoNet:: SendDevice send ErrorCode[-1], LastError[10038]\n"}}},
        InvalidCase{
            "ReadUDP_Server",
            [] { return XoNet::ReadUDP_Server(INVALID_SOCKET, g_buffer, 256, &g_address, 50); },
            {{xotest::kNetError, "XoNet:: ReadUDP_Server Sock INVALID\n"},
             {xotest::kNetError, "XoNet:: ReadUDP_Server select Error[10038]\n"}}},
        InvalidCase{
            "SendUDP_Server",
            [] { return XoNet::SendUDP_Server(INVALID_SOCKET, g_buffer, 9, &g_address, 5000); },
            {{xotest::kNetError, "XoNet:: SendUDP_Server Sock INVALID\n"},
             {xotest::kNetError, "XoNet:: SendUDP_Server select Error[10038]\n"},
             {xotest::kNetData, "XoNet:: SendUDP Sock[-1] WriteSize[9]\n"},
             {xotest::kNetError, "XoNet:: SendUDP_Server sendto Error[10038]\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketLayer, ClosesOfAnEmptyFieldDoNothingButTheEntryLine) {
    SOCKET field = INVALID_SOCKET;
    XoNet::CloseDevice(&field);
    EXPECT_EQ(field, INVALID_SOCKET);
    EXPECT_EQ(TakeLines(), (Lines{{xotest::kNetCall, "XoNet:: CloseDevice\n"}}));
    XoNet::CloseUDP_Server(&field);
    EXPECT_EQ(field, INVALID_SOCKET);
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(SocketLayer, CloseOfAStaleSocketReportsTheEventSelectAndClearsTheField) {
    SOCKET field = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(field, INVALID_SOCKET);
    ::closesocket(field);  // by hand: the field must go on naming the closed socket
    XoNet::CloseDevice(&field);
    EXPECT_EQ(field, INVALID_SOCKET);
    EXPECT_EQ(TakeLines(),
              (Lines{{xotest::kNetCall, "XoNet:: CloseDevice\n"},
                     {xotest::kNetError, "XoNet:: CloseDevice WSAEventSelect Error[10038]\n"}}));
}

// The limit is whole seconds plus the remainder in microseconds: a wait
// with nothing to read lasts about the limit, with no trace.
struct LimitCase {
    const char* name;
    int32_t limitMs;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class WaitLimit : public SocketLayer, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WaitLimit, NothingToReadReturnsZeroAfterTheLimit) {
    const int32_t limit = GetParam().limitMs;
    UdpEnd quiet;
    sockaddr_in from{};
    ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(XoNet::ReadUDP_Server(quiet.socket.get(), g_buffer, 256, &from, limit), 0);
    ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_GE(took + 20, ULONGLONG(limit));
    EXPECT_LT(took, ULONGLONG(limit) + 1000);

    // The same wait before a device read, on a connected stream.
    const UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in local = Loopback(0);
    ::bind(listener.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
    ::listen(listener.get(), 1);
    SOCKET field = INVALID_SOCKET;
    const int32_t opened = XoNet::OpenDevice(&field, PortOf(listener.get()), "127.0.0.1");
    const UniqueSocket device(field);
    ASSERT_EQ(opened, 1);
    recorder.Clear();
    start = ::GetTickCount64();
    EXPECT_EQ(XoNet::ReadDevice(field, g_buffer, 64, limit), 0);
    took = ::GetTickCount64() - start;
    EXPECT_GE(took + 20, ULONGLONG(limit));
    EXPECT_LT(took, ULONGLONG(limit) + 1000);
    EXPECT_TRUE(TakeLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, WaitLimit,
                         ::testing::Values(LimitCase{"Fifty", 50}, LimitCase{"OneAndAHalfSeconds", 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketLayer, UdpOpenOnPortZeroWritesTheBoundPortBack) {
    SOCKET field = INVALID_SOCKET;
    uint16_t port = 0;
    ASSERT_EQ(XoNet::OpenUDP_Server(&field, &port), 1);
    ASSERT_NE(field, INVALID_SOCKET);
    EXPECT_NE(port, 0);
    EXPECT_EQ(port, PortOf(field));
    EXPECT_EQ(TakeLines(), (Lines{{xotest::kNetCall, "XoNet:: OpenUDP_Server Port[0]\n"}}));

    // It takes datagrams on that port, from any local address.
    UdpEnd sender;
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(::sendto(sender.socket.get(), "hi", 2, 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof(to)),
              2);
    sockaddr_in from{};
    EXPECT_EQ(XoNet::ReadUDP_Server(field, g_buffer, 256, &from, 1000), 2);

    XoNet::CloseUDP_Server(&field);
    EXPECT_EQ(field, INVALID_SOCKET);
}

TEST_F(SocketLayer, UdpOpenOnATakenPortLeavesFieldAndPort) {
    const UniqueSocket taken(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ::bind(taken.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
    const uint16_t takenPort = PortOf(taken.get());

    SOCKET field = 12345;
    uint16_t port = takenPort;
    EXPECT_EQ(XoNet::OpenUDP_Server(&field, &port), 0);
    EXPECT_EQ(field, INVALID_SOCKET);
    EXPECT_EQ(port, takenPort);
    EXPECT_EQ(TakeLines(),
              (Lines{{xotest::kNetCall,
                      "XoNet:: OpenUDP_Server Port[" + std::to_string(takenPort) + "]\n"},
                     {xotest::kNetError, "XoNet:: OpenUDP_Server bind Error[10048]\n"}}));
}

// Datagrams of each size through ReadUDP_Server's 256-byte buffer.
struct DatagramCase {
    const char* name;
    int size;
    int32_t result;
};
void PrintTo(const DatagramCase& c, std::ostream* out) { *out << c.name; }

class UdpReceive : public SocketLayer, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(UdpReceive, GivesTheDatagramAndItsSender) {
    const DatagramCase& c = GetParam();
    SOCKET field = INVALID_SOCKET;
    uint16_t port = 0;
    ASSERT_EQ(XoNet::OpenUDP_Server(&field, &port), 1);
    UdpEnd sender;
    std::string datagram(size_t(c.size), '\0');
    for (int i = 0; i < c.size; ++i) datagram[size_t(i)] = char(i * 3 + 1);
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(::sendto(sender.socket.get(), datagram.data(), c.size, 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              c.size);
    ::Sleep(10);
    recorder.Clear();

    char buffer[256];
    sockaddr_in from{};
    EXPECT_EQ(XoNet::ReadUDP_Server(field, buffer, sizeof(buffer), &from, 1000), c.result);
    Lines expected = {
        {xotest::kNetData, "XoNet:: ReadUDP Sock[" + Sock(field) + "] ReadSize[256]\n"}};
    const auto dumps = recorder.Dumps();
    if (c.result < 0) {
        expected.push_back(
            {xotest::kNetError, "XoNet:: ReadUDP_Server recvfrom Code[-1] LastError\n"});
        EXPECT_TRUE(dumps.empty());
    } else {
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_STREQ(dumps[0].format, "UDP Receive size = %d\n");
        EXPECT_EQ(dumps[0].text, "UDP Receive size = " + std::to_string(c.size) + "\n");
        EXPECT_EQ(dumps[0].args[0], c.size);
        EXPECT_EQ(xotest::DumpBytes(dumps[0]), datagram);
        EXPECT_EQ(std::string(buffer, size_t(c.result)), datagram);
        EXPECT_EQ(from.sin_family, AF_INET);
        EXPECT_EQ(from.sin_addr.s_addr, ::inet_addr("127.0.0.1"));
        EXPECT_EQ(::ntohs(from.sin_port), sender.port);
    }
    EXPECT_EQ(TakeLines(), expected);

    // Consumed either way: nothing is left to read.
    EXPECT_EQ(XoNet::ReadUDP_Server(field, buffer, sizeof(buffer), &from, 50), 0);
    XoNet::CloseUDP_Server(&field);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UdpReceive,
                         ::testing::Values(DatagramCase{"Empty", 0, 0}, DatagramCase{"Small", 5, 5},
                                           DatagramCase{"Full", 256, 256},
                                           DatagramCase{"TooLong", 300, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketLayer, UdpSendReachesALoopbackPeer) {
    SOCKET field = INVALID_SOCKET;
    uint16_t port = 0;
    ASSERT_EQ(XoNet::OpenUDP_Server(&field, &port), 1);
    UdpEnd peer;
    const sockaddr_in to = Loopback(peer.port);
    recorder.Clear();

    for (const std::string& datagram : {std::string("status\x01\x02", 8), std::string()}) {
        const int32_t size = int32_t(datagram.size());
        EXPECT_EQ(XoNet::SendUDP_Server(field, datagram.data(), size, &to, 5000), size);
        const auto dumps = recorder.Dumps();
        EXPECT_EQ(TakeLines(),
                  (Lines{{xotest::kNetData, "XoNet:: SendUDP Sock[" + Sock(field) + "] WriteSize[" +
                                                std::to_string(size) + "]\n"}}));
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_STREQ(dumps[0].format, "UDP Send size = %d\n");
        EXPECT_EQ(dumps[0].text, "UDP Send size = " + std::to_string(size) + "\n");
        EXPECT_EQ(xotest::DumpBytes(dumps[0]), datagram);

        char buffer[64];
        sockaddr_in from{};
        int length = sizeof(from);
        EXPECT_EQ(::recvfrom(peer.socket.get(), buffer, sizeof(buffer), 0,
                             reinterpret_cast<sockaddr*>(&from), &length),
                  size);
        EXPECT_EQ(std::string(buffer, size_t(size)), datagram);
        EXPECT_EQ(::ntohs(from.sin_port), port);
    }
    XoNet::CloseUDP_Server(&field);
}

}  // namespace
