// GetLocalAddressEx through the exports, on this machine's adapter list
// inside the test namespace: 192.0.2.10/24 and 198.51.100.7/24.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter_lines.h"
#include "guarded_buffer.h"
#include "host_library.h"
#include "recorder.h"
#include "trace_words.h"
#include "unique_resource.h"

using xotest::AddAdapterLines;
using xotest::Client;
using xotest::FoundAdapterLine;
using xotest::GuardedBuffer;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::kNetError;
using Traces = std::vector<TraceLine>;

namespace {

using Adapter = xotest::AdapterText;
// In the platform's order (by interface index: the veth peer is made first).
const Adapter kFirst{"xo-eth1", "198.51.100.7", "255.255.255.0"};
const Adapter kSecond{"xo-eth0", "192.0.2.10", "255.255.255.0"};

class AdapterExports : public ::testing::Test {
protected:
    void SetUp() override { recorder.Clear(); }

    Recorder recorder;
    HostLibrary library{"recorded"};
    Client client{library};
};

}  // namespace

TEST_F(AdapterExports, PicksTheAdapterOnTheDevicesSubnet) {
    Traces both;
    AddAdapterLines(both, kFirst);
    AddAdapterLines(both, kSecond);
    Traces first;
    AddAdapterLines(first, kFirst);
    struct Case {
        const char* target;
        int32_t result;
        const char* text;
        Traces traces;
    };
    Traces onFirst = first;
    onFirst.push_back(FoundAdapterLine(kFirst.ip));  // the walk stops at the match
    Traces onSecond = both;
    onSecond.push_back(FoundAdapterLine(kSecond.ip));
    const Case cases[] = {
        {"192.0.2.77", 1, "192.0.2.10", onSecond},
        {"198.51.100.1", 1, "198.51.100.7", onFirst},
        {"192.0.2", 1, "192.0.2.10", onSecond},           // reads as 192.0.2.2
        {"198.51.100.300", 1, "198.51.100.7", onFirst},   // 300 counts as 44
        {" 198.+51.0100.7", 1, "198.51.100.7", onFirst},  // read as atoi reads
        {"198.51.101.7", 0, "0.0.0.0", both},
        {"10.1.1.1", 0, "0.0.0.0", both},
        {"127.0.0.1", 0, "0.0.0.0", both},  // loopback is no adapter of the list
        {"", 0, "0.0.0.0", both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(library->GetLocalAddressEx(client, c.target, buffer.data(), 16), c.result);
        EXPECT_EQ(buffer.Text(), c.text);
        if (c.result == 1) {
            // The rest of the sixteen bytes is NUL, and nothing lies beyond.
            for (std::size_t i = std::strlen(c.text); i < 16; ++i) EXPECT_EQ(buffer[i], '\0') << i;
            EXPECT_TRUE(buffer.UntouchedFrom(16));
        } else {
            EXPECT_TRUE(buffer.UntouchedFrom(8));
        }
        EXPECT_EQ(recorder.Traces(), c.traces);
    }
}

// "192.0.2.10" needs 11 bytes. A size that cannot hold it keeps "0.0.0.0";
// one that cannot hold "0.0.0.0" gets the empty text; none is written past.
TEST_F(AdapterExports, AddressMustFitWithItsTerminator) {
    Traces found;
    AddAdapterLines(found, kFirst);
    AddAdapterLines(found, kSecond);
    found.push_back(FoundAdapterLine(kSecond.ip));
    auto tooSmall = [&](int32_t size) {
        Traces traces = found;
        traces.push_back(
            {kNetError, "GetLocalAddressEx :: Target Adapter IP-Address[192.0.2.10] Size[" +
                            std::to_string(size) + "] Error\n"});
        return traces;
    };
    auto refused = [](int32_t size) {
        return Traces{{kNetError, "GetLocalAddressEx Size[" + std::to_string(size) + "] Error\n"}};
    };
    struct Case {
        int32_t size;
        int32_t result;
        std::string text;
        std::size_t writtenUpTo;  // bytes from here on keep the guard
        Traces traces;
    };
    const Case cases[] = {
        {11, 1, "192.0.2.10", 11, found},
        {12, 1, "192.0.2.10", 12, found},  // padded with NUL up to the size
        {10, 0, "0.0.0.0", 8, tooSmall(10)},
        {8, 0, "0.0.0.0", 8, tooSmall(8)},
        {7, 0, "", 1, refused(7)},
        {1, 0, "", 1, refused(1)},
        {0, 0, "", 0, refused(0)},
        {-1, 0, "", 0, refused(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(library->GetLocalAddressEx(client, "192.0.2.77", buffer.data(), c.size),
                  c.result);
        if (c.writtenUpTo > 0) {
            EXPECT_EQ(buffer.Text(), c.text);
        }
        for (std::size_t i = c.text.size(); i < c.writtenUpTo; ++i) EXPECT_EQ(buffer[i], '\0');
        EXPECT_TRUE(buffer.UntouchedFrom(c.writtenUpTo));
        EXPECT_EQ(recorder.Traces(), c.traces);
    }
}

// Targets placed against an inaccessible page: a read past the 16th byte of
// the target would fault.
TEST_F(AdapterExports, TargetIsReadNoFurtherThanSixteenBytes) {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const xodvnt::UniqueVirtualRegion region(
        ::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    char* const pages = static_cast<char*>(region.get());
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    char* const end = pages + page;

    // 15 characters and the terminator, the last byte before the guard page.
    std::memcpy(end - 16, "192.000.002.077", 16);
    GuardedBuffer buffer;
    EXPECT_EQ(library->GetLocalAddressEx(client, end - 16, buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), "192.0.2.10");

    // Sixteen characters and no terminator before the guard page.
    std::memcpy(end - 16, "192.000.002.0777", 16);
    recorder.Clear();
    GuardedBuffer refused;
    EXPECT_EQ(library->GetLocalAddressEx(client, end - 16, refused.data(), 16), 0);
    EXPECT_EQ(refused.Text(), "0.0.0.0");
    EXPECT_EQ(
        recorder.Traces(),
        (Traces{{kNetError, "GetLocalAddressEx Target not terminated within 16 bytes Error\n"}}));
}

TEST_F(AdapterExports, NullTargetOrBufferIsRefused) {
    GuardedBuffer buffer;
    EXPECT_EQ(library->GetLocalAddressEx(client, nullptr, buffer.data(), 16), 0);
    EXPECT_EQ(buffer.Text(), "0.0.0.0");
    EXPECT_TRUE(buffer.UntouchedFrom(8));
    EXPECT_EQ(library->GetLocalAddressEx(client, "192.0.2.77", nullptr, 16), 0);
    EXPECT_EQ(recorder.Traces(), (Traces{{kNetError, "GetLocalAddressEx Target[NULL] Error\n"},
                                         {kNetError, "GetLocalAddressEx Buffer[NULL] Error\n"}}));
}
