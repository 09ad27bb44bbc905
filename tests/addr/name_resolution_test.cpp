// Host records the machine's resolver does not give on demand, handed to
// GetAddressByName through its lookup seam (the library's code linked
// statically, the recording debug-output library beside this program).
#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>
#include <vector>

#include "addr/address_seams.h"
#include "addr/address_services.h"
#include "guarded_buffer.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "trace_words.h"

using namespace xodvnt;
using xotest::GuardedBuffer;
using xotest::Recorder;
using xotest::TraceLine;
using Traces = std::vector<TraceLine>;

namespace {

// One host record at a time, with up to three addresses.
struct FakeHost {
    hostent record;
    in_addr addresses[3];
    char* list[4];
};
FakeHost g_host;
bool g_fail = false;
int g_failError = 0;
std::string g_askedFor;

void SetHost(std::vector<const char*> addresses, bool withList = true) {
    g_host = {};
    g_host.record.h_name = const_cast<char*>("fake");
    g_host.record.h_addrtype = AF_INET;
    g_host.record.h_length = 4;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        g_host.addresses[i].s_addr = ::inet_addr(addresses[i]);
        g_host.list[i] = reinterpret_cast<char*>(&g_host.addresses[i]);
    }
    g_host.list[addresses.size()] = nullptr;
    g_host.record.h_addr_list = withList ? g_host.list : nullptr;
}

hostent* WSAAPI FakeLookup(const char* name) {
    g_askedFor = name;
    if (g_fail) {
        ::WSASetLastError(g_failError);
        return nullptr;
    }
    return &g_host.record;
}

class NameResolution : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &data), 0);
        g_fail = false;
        g_askedFor.clear();
        SetHostLookupForTesting(FakeLookup);
        TraceOpen("DVNET");
        recorder.Clear();
    }
    void TearDown() override {
        TraceRelease();
        SetHostLookupForTesting(nullptr);
        ::WSACleanup();
    }
    Recorder recorder;
};

}  // namespace

TEST_F(NameResolution, SeveralAddressesGiveTheFirst) {
    SetHost({"10.1.2.3", "10.9.9.9", "127.0.0.1"});
    GuardedBuffer buffer;
    EXPECT_EQ(GetAddressByName("multi-host", buffer.data(), 17), 1);
    EXPECT_EQ(g_askedFor, "multi-host");
    EXPECT_EQ(buffer.Text(), "10.1.2.3");
    EXPECT_TRUE(buffer.UntouchedFrom(9));
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetInfo, "XoDvNet:: HostName[multi-host] IpAddress[10.1.2.3]\n"}}));
}

// A record without any address is a failed resolution: 0 and the empty text.
TEST_F(NameResolution, RecordWithoutAddressGivesTheEmptyText) {
    for (bool withList : {true, false}) {
        SCOPED_TRACE(withList ? "empty address list" : "no address list");
        SetHost({}, withList);
        recorder.Clear();
        GuardedBuffer buffer;
        buffer.Preset("stale");
        EXPECT_EQ(GetAddressByName("bare-host", buffer.data(), 16), 0);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_EQ(recorder.Traces(),
                  (Traces{{xotest::kNetError,
                           "GetAddressByName: gethostbyname[bare-host] No Address\n"}}));
    }
}

TEST_F(NameResolution, ResolverErrorNumberIsTraced) {
    g_fail = true;
    g_failError = WSANO_DATA;
    GuardedBuffer buffer;
    buffer.Preset("stale");
    EXPECT_EQ(GetAddressByName("no-data-host", buffer.data(), 16), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(buffer.UntouchedFrom(6));
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetError,
                       "GetAddressByName: gethostbyname[no-data-host] Error[11004]\n"}}));
}

// The longest dotted text, 15 characters, fits in 16 bytes and not in 15.
TEST_F(NameResolution, LongestAddressNeedsSixteenBytes) {
    SetHost({"255.255.255.254"});
    GuardedBuffer fits;
    EXPECT_EQ(GetAddressByName("wide-host", fits.data(), 16), 1);
    EXPECT_EQ(fits.Text(), "255.255.255.254");
    EXPECT_TRUE(fits.UntouchedFrom(16));

    GuardedBuffer tooSmall;
    ::WSASetLastError(0);
    EXPECT_EQ(GetAddressByName("wide-host", tooSmall.data(), 15), 0);
    EXPECT_EQ(::WSAGetLastError(), WSAEINVAL);
    EXPECT_TRUE(tooSmall.Untouched());
    EXPECT_EQ(
        recorder.Traces(),
        (Traces{{xotest::kNetInfo, "XoDvNet:: HostName[wide-host] IpAddress[255.255.255.254]\n"},
                {xotest::kNetSevere, "GetAddressByName: WSAEINVAL Error\n"}}));
}

TEST_F(NameResolution, NullNameNeverReachesTheResolver) {
    SetHost({"10.1.2.3"});
    GuardedBuffer buffer;
    EXPECT_EQ(GetAddressByName(nullptr, buffer.data(), 16), 0);
    EXPECT_TRUE(buffer.Untouched());
    EXPECT_TRUE(g_askedFor.empty());
    EXPECT_EQ(recorder.Traces(),
              (Traces{{xotest::kNetError, "GetAddressByName: Name[NULL] Error\n"}}));
}
