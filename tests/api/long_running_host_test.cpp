// A host that runs for months: loading and freeing each shipped DLL, and
// making and deleting client objects, must not use up the process's
// thread-local-storage slots, handles or memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "host_library.h"

using xotest::HostFolder;
using xotest::HostLibrary;

namespace {

// Free TLS slots of this process: allocates until the system refuses, then
// gives every one back.
int FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (;;) {
        const DWORD index = ::TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) break;
        taken.push_back(index);
    }
    for (DWORD index : taken) ::TlsFree(index);
    return static_cast<int>(taken.size());
}

DWORD HandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

SIZE_T CommittedBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return counters.PrivateUsage;
}

}  // namespace

// 2,000 cycles per DLL: a leak of one slot per cycle would exhaust the
// process (about 1,085 slots) well before the end, so the count is checked
// every 100 cycles and the test stops at the first loss instead of dying.
TEST(ShippedDll, LoadAndFreeKeepsEveryTlsSlot) {
    const std::string folder = HostFolder("shipped");
    for (const char* file : {"XODVNT.dll", "XoDbgOut.dll", "DeZaZURA.dll"}) {
        SCOPED_TRACE(file);
        const std::string path = folder + file;
        const int before = FreeTlsSlots();
        ASSERT_GT(before, 100);
        for (int cycle = 1; cycle <= 2000; ++cycle) {
            HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            ASSERT_NE(module, nullptr) << path;
            ASSERT_TRUE(::FreeLibrary(module));
            if (cycle % 100 == 0) {
                ASSERT_EQ(FreeTlsSlots(), before) << "after cycle " << cycle;
            }
        }
    }
}

// With no other client object alive, every New loads DeZaZURA.dll and every
// Delete frees it again; 10,000 such cycles leave the process as it was.
TEST(ClientObject, TenThousandNewDeleteCyclesKeepResourcesFlat) {
    HostLibrary library("shipped");
    auto cycle = [&library] {
        ClientHandle client = nullptr;
        ASSERT_EQ(library->New(&client), 1);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(library->Delete(client), 1);
    };
    // Warm-up: first-use allocations of the system and the runtime.
    for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
    const int slots = FreeTlsSlots();
    const DWORD handles = HandleCount();
    const SIZE_T committed = CommittedBytes();
    for (int i = 0; i < 10000; ++i) ASSERT_NO_FATAL_FAILURE(cycle()) << "cycle " << i;
    EXPECT_EQ(FreeTlsSlots(), slots);
    EXPECT_LE(HandleCount(), handles + 8);
    // 19 KB a cycle would be 190 MB; 2 MB leaves room for heap growth noise.
    EXPECT_LE(CommittedBytes(), committed + 2 * 1024 * 1024);
    RecordProperty("HandlesBefore", static_cast<int>(handles));
    RecordProperty("HandlesAfter", static_cast<int>(HandleCount()));
    RecordProperty("CommittedKbBefore", static_cast<int>(committed / 1024));
    RecordProperty("CommittedKbAfter", static_cast<int>(CommittedBytes() / 1024));
}
