// The address services as a host uses them: through the exports of
// XODVNT.dll, against this machine's resolver (the test hosts file) and its
// adapters (192.0.2.10/24 and 198.51.100.7/24) inside the test namespace.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "host_library.h"
#include "recorder.h"
#include "trace_words.h"

using xotest::Client;
using xotest::GuardedBuffer;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::kNetCall;
using xotest::kNetError;
using xotest::kNetInfo;
using xotest::kNetSevere;
using Traces = std::vector<TraceLine>;

namespace {

std::string PlatformHostName() {
    char name[260] = {};
    EXPECT_EQ(::gethostname(name, sizeof(name)), 0);
    return name;
}

// The first address the platform resolver gives for a name, as dotted text.
std::string PlatformFirstAddress(const std::string& name) {
    const hostent* host = ::gethostbyname(name.c_str());
    if (host == nullptr || host->h_addr_list[0] == nullptr) return "";
    in_addr address;
    std::memcpy(&address, host->h_addr_list[0], sizeof(address));
    return ::inet_ntoa(address);
}

class AddressExports : public ::testing::Test {
protected:
    void SetUp() override { recorder.Clear(); }

    Recorder recorder;  // before the library, so that it sees the attach
    HostLibrary library{"recorded"};
    Client client{library};
};

}  // namespace

TEST_F(AddressExports, LocalHostIsThePlatformsHostName) {
    const std::string name = PlatformHostName();
    ASSERT_FALSE(name.empty());
    GuardedBuffer buffer;
    EXPECT_EQ(library->GetLocalHost(client, buffer.data(), 64), 1);
    EXPECT_EQ(buffer.Text(), name);
    EXPECT_EQ(recorder.Traces(), (Traces{{kNetCall, "XoDvNet:: GetLocalHost[" + name + "]\n"}}));
}

// The name must fit with its terminator; a refused size writes nothing.
TEST_F(AddressExports, LocalHostNeedsRoomForTheTerminator) {
    const std::string name = PlatformHostName();
    const int32_t length = static_cast<int32_t>(name.size());
    const TraceLine failed{kNetSevere, "XoDvNet:: GetLocalHost gethostname Error\n"};
    struct Case {
        int32_t size;
        int32_t result;
        Traces traces;
    };
    const Case cases[] = {
        {length + 1, 1, {{kNetCall, "XoDvNet:: GetLocalHost[" + name + "]\n"}}},
        {length, 0, {failed}},
        {1, 0, {failed}},
        {0, 0, {{kNetError, "XoDvNet:: GetLocalHost Size[0] Error\n"}}},
        {-1, 0, {{kNetError, "XoDvNet:: GetLocalHost Size[-1] Error\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(library->GetLocalHost(client, buffer.data(), c.size), c.result);
        if (c.result == 1) {
            EXPECT_EQ(buffer.Text(), name);
        } else if (c.size > 0) {
            EXPECT_EQ(buffer[0], '\0');  // the empty text
        }
        EXPECT_TRUE(buffer.UntouchedFrom(c.size > 0 ? c.size : 0));
        EXPECT_EQ(recorder.Traces(), c.traces);
    }
    recorder.Clear();
    EXPECT_EQ(library->GetLocalHost(client, nullptr, 64), 0);
    EXPECT_EQ(recorder.Traces(),
              (Traces{{kNetError, "XoDvNet:: GetLocalHost Buffer[NULL] Error\n"}}));
}

TEST_F(AddressExports, NamesResolveFromTheHostsFile) {
    struct Case {
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"localhost", "127.0.0.1"},
        {"devnode-a", "127.0.0.11"},
        {"devnode-c", "127.0.0.13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(library->GetAddressByName(client, c.name, buffer.data(), 17), 1);
        EXPECT_EQ(buffer.Text(), c.address);
        EXPECT_TRUE(buffer.UntouchedFrom(std::strlen(c.address) + 1));
        EXPECT_EQ(recorder.Traces(),
                  (Traces{{kNetInfo, std::string("XoDvNet:: HostName[") + c.name + "] IpAddress[" +
                                         c.address + "]\n"}}));
    }
}

TEST_F(AddressExports, UnknownNameFailsAtOnceWithTheEmptyText) {
    GuardedBuffer buffer;
    buffer.Preset("stale");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(library->GetAddressByName(client, "no-such-node.invalid", buffer.data(), 16), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(recorder.Traces(),
              (Traces{{kNetError,
                       "GetAddressByName: gethostbyname[no-such-node.invalid] Error[11002]\n"}}));
}

// The address text needs its terminator inside the size: one byte short
// leaves the buffer as it was and WSAEINVAL for the caller.
TEST_F(AddressExports, ResolvedTextMustFitWithItsTerminator) {
    const TraceLine resolved{kNetInfo, "XoDvNet:: HostName[localhost] IpAddress[127.0.0.1]\n"};
    const TraceLine tooSmall{kNetSevere, "GetAddressByName: WSAEINVAL Error\n"};
    struct Case {
        int32_t size;
        int32_t result;
        TraceLine trace;
    };
    const Case cases[] = {
        {10, 1, resolved},  // "127.0.0.1" and its terminator, exactly
        {16, 1, resolved},
        {9, 0, tooSmall},
        {1, 0, tooSmall},
        {0, 0, {kNetError, "GetAddressByName: Size[0] Error\n"}},
        {-16, 0, {kNetError, "GetAddressByName: Size[-16] Error\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        recorder.Clear();
        GuardedBuffer buffer;
        ::WSASetLastError(0);
        EXPECT_EQ(library->GetAddressByName(client, "localhost", buffer.data(), c.size), c.result);
        const int error = ::WSAGetLastError();
        if (c.result == 1) {
            EXPECT_EQ(buffer.Text(), "127.0.0.1");
            EXPECT_TRUE(buffer.UntouchedFrom(10));
        } else {
            EXPECT_TRUE(buffer.Untouched());
        }
        if (c.trace == tooSmall) {
            EXPECT_EQ(error, WSAEINVAL);
        }
        EXPECT_EQ(recorder.Traces(), (Traces{c.trace}));
    }
}

TEST_F(AddressExports, NullNameOrBufferIsRefusedBeforeResolving) {
    GuardedBuffer buffer;
    EXPECT_EQ(library->GetAddressByName(client, nullptr, buffer.data(), 16), 0);
    EXPECT_TRUE(buffer.Untouched());
    // A name that does not resolve would trace the resolver's error instead.
    EXPECT_EQ(library->GetAddressByName(client, "no-such-node.invalid", nullptr, 16), 0);
    EXPECT_EQ(recorder.Traces(), (Traces{{kNetError, "GetAddressByName: Name[NULL] Error\n"},
                                         {kNetError, "GetAddressByName: Buffer[NULL] Error\n"}}));
}

TEST_F(AddressExports, LocalAddressIsTheFirstAddressOfTheOwnName) {
    const std::string name = PlatformHostName();
    const std::string expected = PlatformFirstAddress(name);
    EXPECT_TRUE(expected == "192.0.2.10" || expected == "198.51.100.7") << expected;
    recorder.Clear();
    GuardedBuffer buffer;
    EXPECT_EQ(library->GetLocalAddress(client, buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), expected);
    EXPECT_TRUE(buffer.UntouchedFrom(expected.size() + 1));
    EXPECT_EQ(
        recorder.Traces(),
        (Traces{{kNetCall, "XoDvNet:: GetLocalHost[" + name + "]\n"},
                {kNetCall, "XoDvNet:: gethostname[" + name + "]\n"},
                {kNetInfo, "XoDvNet:: HostName[" + name + "] IpAddress[" + expected + "]\n"}}));
}

// "0.0.0.0" goes in first and stays when the address does not fit; a buffer
// too small for it gets the empty text and nothing past its size.
TEST_F(AddressExports, LocalAddressSizes) {
    const std::string name = PlatformHostName();
    const std::string expected = PlatformFirstAddress(name);
    const int32_t length = static_cast<int32_t>(expected.size());
    const Traces lookup{{kNetCall, "XoDvNet:: GetLocalHost[" + name + "]\n"},
                        {kNetCall, "XoDvNet:: gethostname[" + name + "]\n"}};
    Traces tooSmall = lookup;
    tooSmall.push_back({kNetSevere, "GetAddressByName: WSAEINVAL Error\n"});
    Traces fits = lookup;
    fits.push_back({kNetInfo, "XoDvNet:: HostName[" + name + "] IpAddress[" + expected + "]\n"});
    struct Case {
        int32_t size;
        int32_t result;
        std::string text;  // what the buffer reads afterwards
        Traces traces;
    };
    const Case cases[] = {
        {length + 1, 1, expected, fits},
        {length, 0, "0.0.0.0", tooSmall},
        {8, 0, "0.0.0.0", tooSmall},
        {7, 0, "", {{kNetError, "XoDvNet:: GetLocalAddress Size[7] Error\n"}}},
        {1, 0, "", {{kNetError, "XoDvNet:: GetLocalAddress Size[1] Error\n"}}},
        {0, 0, "", {{kNetError, "XoDvNet:: GetLocalAddress Size[0] Error\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(library->GetLocalAddress(client, buffer.data(), c.size), c.result);
        if (c.size > 0) {
            EXPECT_EQ(buffer.Text(), c.text);
            EXPECT_TRUE(buffer.UntouchedFrom(c.text.size() + 1));
        } else {
            EXPECT_TRUE(buffer.Untouched());
        }
        EXPECT_EQ(recorder.Traces(), c.traces);
    }
    recorder.Clear();
    EXPECT_EQ(library->GetLocalAddress(client, nullptr, 16), 0);
    EXPECT_EQ(recorder.Traces(),
              (Traces{{kNetError, "XoDvNet:: GetLocalAddress Buffer[NULL] Error\n"}}));
}
