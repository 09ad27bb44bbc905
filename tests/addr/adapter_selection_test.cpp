// GetLocalAddressEx over adapter lists of the test's making, through the
// seams for the platform's list and for the list buffer's heap (the library's
// code linked statically, the recording debug-output library beside it).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "addr/address_seams.h"
#include "addr/address_services.h"
#include "adapter_lines.h"
#include "guarded_buffer.h"
#include "recorder.h"
#include "trace/trace_channel.h"
#include "trace_words.h"

using namespace xodvnt;
using xotest::AddAdapterLines;
using xotest::FoundAdapterLine;
using xotest::GuardedBuffer;
using xotest::Recorder;
using xotest::TraceLine;
using Traces = std::vector<TraceLine>;

namespace {

struct FakeAdapter {
    FakeAdapter(std::string d, std::string i, std::string m, std::string si = "",
                std::string sm = "")
        : description(d), ip(i), mask(m), secondIp(si), secondMask(sm) {}
    std::string description;
    std::string ip;  // copied into the 16-byte field without a terminator when 16 long
    std::string mask;
    std::string secondIp;  // a second entry of the address list, when not empty
    std::string secondMask;
};

// The platform's list as the test scripts it: each call is logged with the
// size it was given; a scripted result replaces the call's own.
struct FakeList {
    std::vector<FakeAdapter> adapters;
    std::vector<ULONG> sizesGiven;
    std::map<std::size_t, ULONG> scriptedResults;  // by call number, from 0
    IP_ADDR_STRING seconds[8];
};
FakeList g_list;

void CopyField(char (&field)[16], const std::string& text) {
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), text.size() < 16 ? text.size() : 16);
}

ULONG WINAPI FakeAdaptersInfo(PIP_ADAPTER_INFO list, PULONG size) {
    const std::size_t call = g_list.sizesGiven.size();
    g_list.sizesGiven.push_back(*size);
    const auto scripted = g_list.scriptedResults.find(call);
    if (scripted != g_list.scriptedResults.end()) return scripted->second;
    if (g_list.adapters.empty()) return ERROR_NO_DATA;
    const ULONG needed = static_cast<ULONG>(g_list.adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (*size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(list, 0, needed);
    for (std::size_t i = 0; i < g_list.adapters.size(); ++i) {
        const FakeAdapter& a = g_list.adapters[i];
        IP_ADAPTER_INFO& record = list[i];
        record.Next = i + 1 < g_list.adapters.size() ? &list[i + 1] : nullptr;
        std::strncpy(record.Description, a.description.c_str(), sizeof(record.Description) - 1);
        CopyField(record.IpAddressList.IpAddress.String, a.ip);
        CopyField(record.IpAddressList.IpMask.String, a.mask);
        if (!a.secondIp.empty()) {
            IP_ADDR_STRING& second = g_list.seconds[i];
            second = {};
            CopyField(second.IpAddress.String, a.secondIp);
            CopyField(second.IpMask.String, a.secondMask);
            record.IpAddressList.Next = &second;
        }
    }
    return NO_ERROR;
}

// The list buffer's heap: every request is logged, a chosen one fails, and
// the blocks still out are counted.
struct CountingHeap {
    std::vector<std::size_t> requests;
    int failRequest = -1;  // the request number that gets no memory
    int outstanding = 0;
};
CountingHeap g_heap;

void* CountingAllocate(std::size_t size) {
    const int request = static_cast<int>(g_heap.requests.size());
    g_heap.requests.push_back(size);
    if (request == g_heap.failRequest) return nullptr;
    ++g_heap.outstanding;
    return std::malloc(size);
}

void CountingRelease(void* block) {
    --g_heap.outstanding;
    std::free(block);
}

const TraceLine kMallocError{xotest::kNetSevere, "GetLocalAddressEx malloc error\n"};
const TraceLine kListFailed{xotest::kNetError,
                            "GetLocalAddressEx ::Call to GetAdaptersInfo failed.\n"};

class AdapterSelection : public ::testing::Test {
protected:
    void SetUp() override {
        g_list = FakeList{};
        g_heap = CountingHeap{};
        SetAdaptersInfoForTesting(FakeAdaptersInfo);
        SetAdapterListHeapForTesting({CountingAllocate, CountingRelease});
        TraceOpen("DVNET");
        recorder.Clear();
    }
    void TearDown() override {
        TraceRelease();
        SetAdaptersInfoForTesting(nullptr);
        SetAdapterListHeapForTesting({nullptr, nullptr});
    }
    Recorder recorder;
};

}  // namespace

// A list larger than 640 bytes: the second call gets a buffer of the size the
// first one reported, and both buffers are freed.
TEST_F(AdapterSelection, RetriesWithTheReportedSizeAndFreesTheList) {
    g_list.adapters = {{"eth-a", "198.51.100.7", "255.255.255.0"},
                       {"eth-b", "192.0.2.10", "255.255.255.0"},
                       {"eth-c", "203.0.113.5", "255.255.255.0"}};
    const ULONG three = 3 * sizeof(IP_ADAPTER_INFO);
    GuardedBuffer buffer;
    EXPECT_EQ(GetLocalAddressEx("203.0.113.200", buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), "203.0.113.5");
    EXPECT_EQ(g_list.sizesGiven, (std::vector<ULONG>{640, three}));
    EXPECT_EQ(g_heap.requests, (std::vector<std::size_t>{640, three}));
    EXPECT_EQ(g_heap.outstanding, 0);
    Traces expected;
    AddAdapterLines(expected, "eth-a", "198.51.100.7", "255.255.255.0");
    AddAdapterLines(expected, "eth-b", "192.0.2.10", "255.255.255.0");
    AddAdapterLines(expected, "eth-c", "203.0.113.5", "255.255.255.0");
    expected.push_back(FoundAdapterLine("203.0.113.5"));
    EXPECT_EQ(recorder.Traces(), expected);
}

// The list is read a second time in every case, and only that second answer
// counts. One record fits the first 640 bytes in the 32-bit build (the 64-bit
// record is 704 bytes, so there the second call gets the reported size).
TEST_F(AdapterSelection, SecondCallIsMadeInEveryCaseAndDecides) {
    g_list.adapters = {{"eth-a", "192.0.2.10", "255.255.255.0"}};
    GuardedBuffer buffer;
    EXPECT_EQ(GetLocalAddressEx("192.0.2.1", buffer.data(), 16), 1);
    const ULONG one = sizeof(IP_ADAPTER_INFO);
    if (one <= 640) {
        EXPECT_EQ(g_list.sizesGiven, (std::vector<ULONG>{640, 640}));
        EXPECT_EQ(g_heap.requests, (std::vector<std::size_t>{640}));
    } else {
        EXPECT_EQ(g_list.sizesGiven, (std::vector<ULONG>{640, one}));
        EXPECT_EQ(g_heap.requests, (std::vector<std::size_t>{640, one}));
    }

    // A failing first call does not decide,
    g_list = FakeList{};
    g_list.adapters = {{"eth-a", "192.0.2.10", "255.255.255.0"}};
    g_list.scriptedResults[0] = ERROR_INVALID_PARAMETER;
    // (In the 64-bit build that second call, still given 640 bytes, finds the
    // record too large: it decides all the same, with a failure.)
    EXPECT_EQ(GetLocalAddressEx("192.0.2.1", buffer.data(), 16), one <= 640 ? 1 : 0);
    EXPECT_EQ(g_list.sizesGiven, (std::vector<ULONG>{640, 640}));

    // a failing second call does.
    g_list = FakeList{};
    g_list.adapters = {{"eth-a", "192.0.2.10", "255.255.255.0"}};
    g_list.scriptedResults[1] = ERROR_NO_DATA;
    recorder.Clear();
    GuardedBuffer failed;
    EXPECT_EQ(GetLocalAddressEx("192.0.2.1", failed.data(), 16), 0);
    EXPECT_EQ(failed.Text(), "0.0.0.0");
    EXPECT_TRUE(failed.UntouchedFrom(8));
    EXPECT_EQ(recorder.Traces(), (Traces{kListFailed}));
    EXPECT_EQ(g_heap.outstanding, 0);
}

TEST_F(AdapterSelection, ListThatCannotBeReadFreesItsBuffer) {
    struct Case {
        const char* what;
        std::size_t adapters;
        std::map<std::size_t, ULONG> results;
    };
    const Case cases[] = {
        {"no adapters at all", 0, {}},
        {"list grew between the calls", 3, {{1, ERROR_BUFFER_OVERFLOW}}},
        {"second call refused", 1, {{1, ERROR_NOT_SUPPORTED}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_list = FakeList{};
        g_list.adapters.assign(c.adapters, FakeAdapter("eth", "192.0.2.10", "255.255.255.0"));
        g_list.scriptedResults = c.results;
        g_heap = CountingHeap{};
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(GetLocalAddressEx("192.0.2.1", buffer.data(), 16), 0);
        EXPECT_EQ(buffer.Text(), "0.0.0.0");
        EXPECT_EQ(recorder.Traces(), (Traces{kListFailed}));
        EXPECT_EQ(g_heap.outstanding, 0);
    }
}

TEST_F(AdapterSelection, AllocationFailureLeavesThePlaceholder) {
    struct Case {
        const char* what;
        int failRequest;
        std::size_t listCalls;
    };
    const Case cases[] = {
        {"first buffer", 0, 0},
        {"buffer of the reported size", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_list = FakeList{};
        g_list.adapters.assign(2, FakeAdapter("eth", "192.0.2.10", "255.255.255.0"));
        g_heap = CountingHeap{};
        g_heap.failRequest = c.failRequest;
        recorder.Clear();
        GuardedBuffer buffer;
        EXPECT_EQ(GetLocalAddressEx("192.0.2.1", buffer.data(), 16), 0);
        EXPECT_EQ(buffer.Text(), "0.0.0.0");
        EXPECT_TRUE(buffer.UntouchedFrom(8));
        EXPECT_EQ(g_list.sizesGiven.size(), c.listCalls);
        EXPECT_EQ(recorder.Traces(), (Traces{kMallocError}));
        EXPECT_EQ(g_heap.outstanding, 0);
    }
}

// The walk stops at the first match; skipped and non-matching adapters are
// traced all the same.
TEST_F(AdapterSelection, FirstMatchInPlatformOrderWithItsTrace) {
    g_list.adapters = {{"unset", "192.168.1.5", "0.0.0.0"},
                       {"other", "10.0.0.1", "255.0.0.0"},
                       {"wide", "192.168.0.1", "255.255.0.0"},
                       {"narrow", "192.168.1.10", "255.255.255.0"}};
    GuardedBuffer buffer;
    EXPECT_EQ(GetLocalAddressEx("192.168.1.77", buffer.data(), 16), 1);
    EXPECT_EQ(buffer.Text(), "192.168.0.1");
    Traces expected;
    AddAdapterLines(expected, "unset", "192.168.1.5", "0.0.0.0");
    AddAdapterLines(expected, "other", "10.0.0.1", "255.0.0.0");
    AddAdapterLines(expected, "wide", "192.168.0.1", "255.255.0.0");
    expected.push_back(FoundAdapterLine("192.168.0.1"));
    EXPECT_EQ(recorder.Traces(), expected);
}

TEST_F(AdapterSelection, OnlyTheFirstAddressOfAnAdapterCounts) {
    g_list.adapters = {{"multi", "172.16.0.1", "255.255.0.0", "192.168.1.10", "255.255.255.0"}};
    GuardedBuffer buffer;
    EXPECT_EQ(GetLocalAddressEx("192.168.1.77", buffer.data(), 16), 0);
    EXPECT_EQ(buffer.Text(), "0.0.0.0");
    Traces expected;
    AddAdapterLines(expected, "multi", "172.16.0.1", "255.255.0.0");
    EXPECT_EQ(recorder.Traces(), expected);
}

// A 16-character address field without a terminator is read as its 16
// bytes, never into the field after it.
TEST_F(AdapterSelection, UnterminatedFieldIsReadAsItsSixteenBytes) {
    g_list.adapters = {{"long", "192.168.001.0010", "255.255.255.000"}};
    GuardedBuffer buffer;
    EXPECT_EQ(GetLocalAddressEx("192.168.1.77", buffer.data(), 17), 1);
    EXPECT_EQ(buffer.Text(), "192.168.001.0010");
    EXPECT_EQ(buffer[16], '\0');
    Traces expected;
    AddAdapterLines(expected, "long", "192.168.001.0010", "255.255.255.000");
    expected.push_back(FoundAdapterLine("192.168.001.0010"));
    EXPECT_EQ(recorder.Traces(), expected);
}
