// The C++ interface (include/xodvnt.hpp) as a C++ host uses it, built twice:
// linked with the import library (XO_CPP_LINKED, the program beside
// XODVNT.dll) and with XODVNT.dll loaded at run time from a host folder. Both
// have the recording debug-output library and the real SNMP and crypto
// libraries beside XODVNT.dll, and talk to the simulator and to devices the
// test plays on loopback. What the owners must get right: each resource let
// go exactly once at scope end, in the order the library needs, and an empty
// owner never calling the library.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "xodvnt.hpp"

#include "host_library.h"
#include "loopback_peer.h"
#include "recorder.h"
#include "simulator_process.h"
#include "snmp_test_support.h"
#include "test_winsock.h"
#include "trace_match.h"
#include "trace_words.h"
#include "udp_device.h"

using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::kNetSevere;
using xotest::LoopbackPeer;
using xotest::Recorder;
using xotest::SimulatorProcess;
using xotest::TraceLine;
using xotest::UdpDevice;
using Lines = std::vector<TraceLine>;
using xodvnt::Transfer;
using xodvnt::TransferResult;

namespace {

// Owners move, never copy.
static_assert(!std::is_copy_constructible_v<xodvnt::Client>, "Client is not copied");
static_assert(!std::is_copy_assignable_v<xodvnt::DeviceChannel>, "channel is not copied");
static_assert(std::is_nothrow_move_constructible_v<xodvnt::UdpServer>, "server moves");
static_assert(std::is_nothrow_move_assignable_v<xodvnt::PeerRegistration>, "peer moves");
static_assert(static_cast<int32_t>(xodvnt::VerifyResult::DeviceWrongValue) == 10, "status 10");

// The folder of the XODVNT.dll this program uses: its own when linked.
std::string DllFolder() {
#ifdef XO_CPP_LINKED
    return xotest::ProgramFolder();
#else
    return xotest::HostFolder("cpp-host");
#endif
}

const xodvnt::Library& Dll() {
#ifdef XO_CPP_LINKED
    return xodvnt::LinkedApi();
#else
    static const xodvnt::Library library((DllFolder() + "XODVNT.dll").c_str());
    return library;
#endif
}

// The C functions, for what the owners do not show.
const XoDvNetApi& Api() { return Dll().api(); }

// The lines of a graceful close whose device ends its side in answer.
const Lines kCloseAnswered = {{kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                              {kNetCall, "XoNet:: CloseDevice\n"},
                              {kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}};

class CppInterface : public ::testing::Test {
protected:
    void SetUp() override {
        xotest::StartWinsock();
        ASSERT_NE(Api().New, nullptr) << "XODVNT.dll not loaded";
        recorder.Clear();
    }
    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    Recorder recorder;  // before the library, so that the doubles find it
};

TEST_F(CppInterface, DeviceChannelTalksToTheSimulatorAndClosesAtScopeEnd) {
    SimulatorProcess sim("--tcp echo");
    xodvnt::Client client(Dll());
    ASSERT_TRUE(client);
    {
        xodvnt::DeviceChannel channel = client.OpenDevice(xotest::TcpPort(sim), "127.0.0.1", 64);
        ASSERT_TRUE(channel);
        const TransferResult sent = channel.Write(std::string_view("hello, device"));
        EXPECT_EQ(sent.status, Transfer::Moved);
        EXPECT_EQ(sent.bytes, 13);
        std::string answer;
        char buffer[32];
        for (int idle = 0; answer.size() < 13 && idle < 40;) {
            const TransferResult got = channel.Read(buffer, 13 - answer.size());
            ASSERT_NE(got.status, Transfer::Error);
            if (got.status == Transfer::Nothing) ++idle;
            answer.append(buffer, got.bytes);
        }
        EXPECT_EQ(answer, "hello, device");
        recorder.Clear();
    }
    // The echo device ends its side when the library ends its own.
    EXPECT_EQ(TakeLines(), kCloseAnswered);
    // Closed for good: the library's own read says so.
    char byte;
    EXPECT_EQ(Api().ReadDevice(client.get(), &byte, 1), XODVNT_ERROR);
}

// An owner whose open failed, or that was moved from, is empty: using it
// returns Error and ending it closes nothing, without a call into the library.
TEST_F(CppInterface, EmptyOwnersNeverCallTheLibrary) {
    xodvnt::Client client(Dll());
    ASSERT_TRUE(client);
    recorder.Clear();
    xodvnt::DeviceChannel failed =
        client.OpenDevice(xotest::UnusedLoopbackPort(), "127.0.0.1", 64);
    EXPECT_FALSE(failed);
    ASSERT_FALSE(TakeLines().empty());  // the library traced the failed open

    char buffer[4];
    xodvnt::DeviceChannel never;
    xodvnt::UdpServer noServer;
    xodvnt::PeerRegistration noPeer;
    struct Case {
        const char* what;
        TransferResult result;
    };
    const Case cases[] = {
        {"write on a failed open", failed.Write("abc")},
        {"read on a failed open", failed.Read(buffer, sizeof(buffer))},
        {"write on a default channel", never.Write(buffer, sizeof(buffer))},
        {"udp write without a server", noServer.Write("x", "127.0.0.1", 9)},
        {"udp read without a registration", noPeer.Read(buffer, sizeof(buffer), nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.status, Transfer::Error);
        EXPECT_EQ(c.result.bytes, 0);
        EXPECT_FALSE(c.result);
    }
    EXPECT_FALSE(noServer.Add(xodvnt::PeerByAddress("127.0.0.1")));
    failed.Close();
    never = std::move(failed);
    EXPECT_EQ(TakeLines(), Lines{});
}

// Lengths the library cannot take as a 32-bit count are refused by the
// owner, not cut short and sent.
TEST_F(CppInterface, LengthsBeyondACountAreRefusedWithoutACall) {
    LoopbackPeer peer;
    xodvnt::Client client(Dll());
    xodvnt::DeviceChannel channel = client.OpenDevice(peer.port(), "127.0.0.1", 64);
    ASSERT_TRUE(channel);
    ASSERT_TRUE(peer.Accept());
    recorder.Clear();
    const std::size_t tooLong = std::size_t(std::numeric_limits<int32_t>::max()) + 1;
    char byte = 'x';
    EXPECT_EQ(channel.Write(&byte, tooLong).status, Transfer::Error);
    EXPECT_EQ(channel.Read(&byte, tooLong).status, Transfer::Error);
    EXPECT_EQ(channel.Write(&byte, std::numeric_limits<std::size_t>::max()).status,
              Transfer::Error);
    EXPECT_EQ(TakeLines(), Lines{});
    peer.AnswerEndOfStream();
}

// Moving a channel or a client hands the resource on: it is let go once, by
// the last owner.
TEST_F(CppInterface, MovedOwnersLetGoOnce) {
    LoopbackPeer peer;
    xodvnt::Client first(Dll());
    ASSERT_TRUE(first);
    xodvnt::DeviceChannel moved;
    {
        xodvnt::DeviceChannel opened = first.OpenDevice(peer.port(), "127.0.0.1", 64);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(peer.Accept());
        peer.AnswerEndOfStream();
        moved = std::move(opened);
        EXPECT_FALSE(opened);
        recorder.Clear();
    }
    EXPECT_EQ(TakeLines(), Lines{});  // the moved-from channel closed nothing
    moved.Close();
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(TakeLines(), kCloseAnswered);
    moved.Close();
    EXPECT_EQ(TakeLines(), Lines{});

    // A client deleted with its channel open (opened through the table, not
    // an owner) closes it: that shows the one Delete.
    LoopbackPeer second;
    xodvnt::Client last;
    {
        xodvnt::Client client(Dll());
        ASSERT_EQ(Api().OpenDevice(client.get(), second.port(), "127.0.0.1", 64), XODVNT_OK);
        ASSERT_TRUE(second.Accept());
        second.AnswerEndOfStream();
        last = std::move(client);
        xodvnt::Client spare = std::move(client);  // moving an empty one moves nothing
        EXPECT_FALSE(spare);
        recorder.Clear();
    }
    EXPECT_EQ(TakeLines(), Lines{});
    last = xodvnt::Client();
    EXPECT_TRUE(second.EndAnswered());
    EXPECT_EQ(TakeLines(), kCloseAnswered);
}

// A client has one device channel: a second open while the first is held is
// refused, its owner is empty, and the first channel is closed once.
TEST_F(CppInterface, SecondChannelOfOneClientIsRefused) {
    LoopbackPeer peer;
    LoopbackPeer other;
    xodvnt::Client client(Dll());
    {
        xodvnt::DeviceChannel first = client.OpenDevice(peer.port(), "127.0.0.1", 64);
        ASSERT_TRUE(first);
        ASSERT_TRUE(peer.Accept());
        peer.AnswerEndOfStream();
        recorder.Clear();
        {
            xodvnt::DeviceChannel second = client.OpenDevice(other.port(), "127.0.0.1", 32);
            EXPECT_FALSE(second);
        }
        EXPECT_EQ(TakeLines(),
                  (Lines{{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[32]\n"}}));
        EXPECT_EQ(first.Write("still open").bytes, 10);
        recorder.Clear();
    }
    EXPECT_TRUE(peer.EndAnswered());
    EXPECT_EQ(TakeLines(), kCloseAnswered);
}

// A UDP session with two registrations, one by address and one by node name,
// against devices the test plays: each registration reads its own device's
// datagrams, the node peer learns its address, the server's write reaches a
// device, and at scope end the peers go before the server closes.
TEST_F(CppInterface, UdpSessionAndRegistrationsEndInOrder) {
    UdpDevice plain("127.0.0.48");
    UdpDevice named("127.0.0.49");
    xodvnt::Client client(Dll());
    {
        xodvnt::UdpServer server = client.OpenUdpServer(xotest::FreeUdpPort());
        ASSERT_TRUE(server);
        const uint16_t port = server.port();
        xodvnt::PeerRegistration byAddress = server.Add(xodvnt::PeerByAddress("127.0.0.48"));
        xodvnt::PeerRegistration byNode = server.Add(xodvnt::PeerByNode("DEV-CPP"));
        ASSERT_TRUE(byAddress);
        ASSERT_TRUE(byNode);

        ASSERT_TRUE(named.Send(port, xotest::StatusDatagram("NODENAME=\"DEV-CPP\";")));
        ASSERT_TRUE(plain.Send(port, "ping"));
        char buffer[256];
        uint16_t from = 0;
        std::string fromNode;
        std::string fromAddress;
        for (int i = 0; i < 100 && (fromNode.empty() || fromAddress.empty()); ++i) {
            const TransferResult node = byNode.Read(buffer, sizeof(buffer), &from);
            if (node) {
                fromNode.assign(buffer, node.bytes);
                EXPECT_EQ(from, named.port());
            }
            const TransferResult address = byAddress.Read(buffer, sizeof(buffer), &from);
            if (address) {
                fromAddress.assign(buffer, address.bytes);
                EXPECT_EQ(from, plain.port());
            }
        }
        EXPECT_EQ(fromNode, xotest::StatusDatagram("NODENAME=\"DEV-CPP\";"));
        EXPECT_EQ(fromAddress, "ping");
        EXPECT_STREQ(byNode.peer().ip, "127.0.0.49");

        const TransferResult written = server.Write("pong", "127.0.0.48", plain.port());
        EXPECT_EQ(written.status, Transfer::Moved);
        EXPECT_EQ(written.bytes, 4);
        std::string received;
        ASSERT_TRUE(plain.Receive(received));
        EXPECT_EQ(received, "pong");
        recorder.Clear();
    }
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetInfo,
                      "XoNetUdpServerDeleteIp:: Type[2] Ip[127.0.0.49] Node[DEV-CPP] RemainCnt[1]\n"},
                     {kNetInfo, "XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.48] Node[] RemainCnt[0]\n"},
                     {kNetCall, "XoDvNet:: CloseXoNetUdpServer\n"},
                     {kNetCall, "XoDvNet:: CloseXoNetUdpServer complete!\n"}}));
}

// A peer the library could never match is refused before the library sees
// it, with the reason; one that fits exactly is registered.
TEST_F(CppInterface, RefusedRegistrationsSayWhy) {
    xodvnt::Client client(Dll());
    xodvnt::UdpServer server = client.OpenUdpServer(xotest::FreeUdpPort());
    ASSERT_TRUE(server);
    recorder.Clear();
    const std::string node34(34, 'N');
    struct Case {
        const char* what;
        xodvnt::Peer peer;
        std::error_code reason;  // none: registered
        const char* words;  // null: registered
    };
    const Case cases[] = {
        {"address of 17 characters", xodvnt::PeerByAddress("127.000.000.00001"),
         xodvnt::Errc::BadAddress, "the address is not dotted IPv4 text such as 192.0.2.1"},
        {"address no sender has", xodvnt::PeerByAddress("127.1"), xodvnt::Errc::BadAddress,
         "the address is not dotted IPv4 text such as 192.0.2.1"},
        {"address with a leading zero", xodvnt::PeerByAddress("127.0.0.01"),
         xodvnt::Errc::BadAddress, "the address is not dotted IPv4 text such as 192.0.2.1"},
        {"address beyond 255", xodvnt::PeerByAddress("127.0.0.256"), xodvnt::Errc::BadAddress,
         "the address is not dotted IPv4 text such as 192.0.2.1"},
        {"empty address", xodvnt::PeerByAddress(""), xodvnt::Errc::BadAddress,
         "the address is not dotted IPv4 text such as 192.0.2.1"},
        {"node of 35 characters", xodvnt::PeerByNode(node34 + "N"), xodvnt::Errc::NameTooLong,
         "the node name is longer than 34 characters"},
        {"empty node", xodvnt::PeerByNode(""), xodvnt::Errc::BadName,
         "the node name is empty or holds a NUL character"},
        {"node with a NUL", xodvnt::PeerByNode(std::string_view("PUMP\0-1", 7)),
         xodvnt::Errc::BadName, "the node name is empty or holds a NUL character"},
        {"node of 34 characters", xodvnt::PeerByNode(node34), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.peer.error(), c.reason);
        xodvnt::PeerRegistration registration = server.Add(c.peer);
        EXPECT_EQ(static_cast<bool>(registration), !c.reason);
        EXPECT_EQ(registration.error(), c.reason);
        if (c.words != nullptr) {
            EXPECT_EQ(registration.error().message(), c.words);
        }
    }
    // Only the node that fits reached the library: added (its name does not
    // resolve) and deleted again at the end of its loop pass.
    const Lines lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              TraceLine(kNetCall, "XoDvNet:: AddIpAddressXoNetUdpServer Node[" + node34 + "]\n"));
    EXPECT_EQ(lines.back(),
              TraceLine(kNetInfo, "XoNetUdpServerDeleteIp:: Type[2] Ip[] Node[" + node34 +
                                      "] RemainCnt[0]\n"));
    // And an empty session refuses every peer, saying it holds nothing.
    xodvnt::UdpServer none;
    const xodvnt::PeerRegistration refused = none.Add(xodvnt::PeerByAddress("127.0.0.1"));
    EXPECT_EQ(refused.error(), xodvnt::Errc::NotOpen);
    EXPECT_EQ(TakeLines(), Lines{});
}

TEST_F(CppInterface, SnmpResultsAreNamed) {
    constexpr char kPassword[] = "Cpp-Interface-7";
    const std::string device = "127.0.0.1:16351";
    SimulatorProcess sim("--snmp " + device + " community=" + xotest::kDeviceCommunity +
                         " password=" + kPassword + " scheme=1 readonly:1.3.6.1.4.1.7391.9.1.0=fixed string:1.3.6.1.4.1.7391.9.2.0=old");
    xodvnt::Client client(Dll());
    struct Case {
        const char* what;
        xodvnt::VerifyResult got;
        xodvnt::VerifyResult expected;
        const char* text;
    };
    const Case cases[] = {
        {"right password", client.SnmpVerifyPassword(device.c_str(), kPassword),
         xodvnt::VerifyResult::Verified, "the device accepted the password"},
        {"wrong password", client.SnmpVerifyPassword(device.c_str(), "cpp-interface-7"),
         xodvnt::VerifyResult::DeviceWrongValue, "the device refused the password"},
        {"password too long", client.SnmpVerifyPassword(device.c_str(), std::string(256, 'p').c_str()),
         xodvnt::VerifyResult::TooLong, "the password is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
        EXPECT_STREQ(xodvnt::Text(c.got), c.text);
        // As an std::error_code: the same words, and no error when verified.
        const std::error_code code = c.got;
        EXPECT_EQ(code.message(), c.text);
        EXPECT_EQ(static_cast<bool>(code), c.expected != xodvnt::VerifyResult::Verified);
        EXPECT_STREQ(code.category().name(), "xodvnt.verify");
    }
    EXPECT_EQ(client.SnmpStringSend(device.c_str(), "1.3.6.1.4.1.7391.9.2.0", "key"),
              xodvnt::Result::Ok);
    const std::error_code refused =
        client.SnmpStringSend(device.c_str(), "1.3.6.1.4.1.7391.9.1.0", "key");
    EXPECT_EQ(refused, xodvnt::Errc::Failed);
    EXPECT_EQ(refused.message(), "not done");
    EXPECT_STREQ(refused.category().name(), "xodvnt");
}

TEST_F(CppInterface, AddressServicesFillTheBuffer) {
    xodvnt::Client client(Dll());
    char address[16] = {};
    EXPECT_EQ(client.GetAddressByName("devnode-b", address, sizeof(address)), xodvnt::Result::Ok);
    EXPECT_STREQ(address, "127.0.0.12");
    EXPECT_EQ(client.GetAddressByName("no-such-node.invalid", address, sizeof(address)),
              xodvnt::Result::Failed);
    char adapter[16] = {};
    EXPECT_EQ(client.GetLocalAddressEx("192.0.2.77", adapter, sizeof(adapter)), xodvnt::Result::Ok);
    EXPECT_STREQ(adapter, "192.0.2.10");
}

// A copy of this folder's XODVNT.dll whose header names the other
// architecture, in a folder of its own; the path of the copy.
std::string DllOfTheOtherArchitecture() {
    std::ifstream in(DllFolder() + "XODVNT.dll", std::ios::binary);
    std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    uint32_t header = 0;
    std::memcpy(&header, image.data() + 0x3C, sizeof(header));
    const uint16_t other = sizeof(void*) == 4 ? 0x8664 : 0x014C;  // AMD64 : I386
    std::memcpy(&image[header + 4], &other, sizeof(other));
    const std::string folder =
        xotest::ProgramFolder() + "other-arch-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\XODVNT.dll";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << image;
    return path;
}

// A library that does not load, or lacks an export, gives an empty table and
// says which of these it was; a client made from it is empty and calls nothing.
TEST_F(CppInterface, LibraryThatCannotBeHadLeavesEveryOwnerEmpty) {
    const std::string otherArchitecture = DllOfTheOtherArchitecture();
    struct Case {
        const char* what;
        std::string path;
        std::string_view missing;
        std::error_code error;
    };
    const Case cases[] = {
        {"no such file", DllFolder() + "no-such\\XODVNT.dll",
         "XODVNT.dll not found, or a DLL it needs is missing (error 126)",
         std::error_code(ERROR_MOD_NOT_FOUND, std::system_category())},
        {"the other architecture", otherArchitecture,
         "XODVNT.dll is a DLL of the other architecture (32- or 64-bit), or no DLL at all "
         "(error 193)",
         std::error_code(ERROR_BAD_EXE_FORMAT, std::system_category())},
        {"not XODVNT.dll", DllFolder() + "XoDbgOut.dll", "XoDvNet_New",
         xodvnt::Errc::MissingExport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xodvnt::Library library(c.path.c_str());
        EXPECT_FALSE(library);
        EXPECT_EQ(library.missing(), c.missing);
        EXPECT_EQ(library.error(), c.error);
        EXPECT_EQ(library.api().New, nullptr);
        xodvnt::Client client(library);
        EXPECT_FALSE(client);
        EXPECT_FALSE(client.OpenDevice(7, "127.0.0.1", 64));
        EXPECT_FALSE(client.OpenUdpServer(0));
        char text[16] = "untouched";
        EXPECT_EQ(client.GetLocalHost(text, sizeof(text)), xodvnt::Result::Failed);
        EXPECT_STREQ(text, "untouched");
        EXPECT_EQ(client.SnmpStringSend("127.0.0.1", "1.3.6.1", "x"), xodvnt::Result::Failed);
        EXPECT_EQ(client.SnmpVerifyPassword("127.0.0.1", "pw"), xodvnt::VerifyResult::Unavailable);
    }
    ::DeleteFileA(otherArchitecture.c_str());
    ::RemoveDirectoryA(otherArchitecture.substr(0, otherArchitecture.rfind('\\')).c_str());

    xodvnt::Library loaded((DllFolder() + "XODVNT.dll").c_str());
    EXPECT_TRUE(loaded);
    EXPECT_EQ(loaded.missing(), "");
    EXPECT_EQ(loaded.error(), std::error_code());
    xodvnt::Library moved = std::move(loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(moved);
    EXPECT_EQ(TakeLines(), Lines{});
}

// Beside a debug-output library without DebugSetting (the recording one),
// the run-time trace settings have nowhere to go, and say so.
TEST_F(CppInterface, TraceSettingWithoutTheRealTraceLibrary) {
    EXPECT_EQ(xodvnt::TraceSetting("XODBGOUT_STDERR", "1"), xodvnt::TraceResult::NoTraceLibrary);
}

}  // namespace
