// A host that runs for months: loading and freeing each shipped DLL, and
// making and deleting client objects, must not use up the process's
// thread-local-storage slots, handles or memory.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "host_library.h"
#include "unique_resource.h"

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

// The value the next new handle gets. Freed handle slots are reused, lowest
// first, so handles that are never closed push it up; this works where the
// process's handle count is not kept (Wine reports 0).
uintptr_t NextHandleValue() {
    const xodvnt::UniqueHandle probe(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    return reinterpret_cast<uintptr_t>(probe.get());
}

// Private committed memory, summed over the address space (Wine does not
// report PrivateUsage).
SIZE_T CommittedBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr;
         ::VirtualQuery(at, &region, sizeof(region)) == sizeof(region);
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;
    }
    return total;
}

struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type search) noexcept { ::FindClose(search); }
};
using UniqueFind = xodvnt::UniqueResource<FindTraits>;

// The DLL files of `folder` (with its trailing backslash), in lower case.
std::vector<std::string> DllsIn(const std::string& folder) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found{};
    const UniqueFind search(::FindFirstFileA((folder + "*.dll").c_str(), &found));
    if (!search) return files;
    do {
        std::string name = found.cFileName;
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        files.push_back(name);
    } while (::FindNextFileA(search.get(), &found));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// 2,000 cycles per DLL: a leak of one slot per cycle would exhaust the
// process (about 1,085 slots) well before the end, so the count is checked
// every 100 cycles and the test stops at the first loss instead of dying.
// The static runtime's semaphores and emergency pool come back too.
// Every DLL found in bin/ takes part, so a new shipped DLL cannot escape.
TEST(ShippedDll, LoadAndFreeKeepsTlsSlotsHandlesAndMemory) {
    const std::string folder = xotest::ProgramFolder() + "..\\bin\\";
    const std::vector<std::string> files = DllsIn(folder);
    for (const char* known : {"xodvnt.dll", "xodbgout.dll", "dezazura.dll", "rirodev.dll"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), std::string(known)), files.end()) << known;
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string path = folder + file;
        auto cycle = [&path] {
            xodvnt::UniqueModule module(
                ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
            ASSERT_NE(module.get(), nullptr) << path;
            ASSERT_TRUE(::FreeLibrary(module.release()));  // the free itself is under test
        };
        for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(cycle());  // first-use allocations
        const int before = FreeTlsSlots();
        ASSERT_GT(before, 100);
        const uintptr_t handles = NextHandleValue();
        const SIZE_T committed = CommittedBytes();
        for (int i = 1; i <= 2000; ++i) {
            ASSERT_NO_FATAL_FAILURE(cycle());
            if (i % 100 == 0) {
                ASSERT_EQ(FreeTlsSlots(), before) << "after cycle " << i;
            }
        }
        EXPECT_LE(NextHandleValue(), handles + 8 * sizeof(HANDLE));
        // 19 KB a cycle would be 38 MB; Wine's loader itself keeps some
        // 160 bytes per load of a DLL that loads a neighbour (about 1.2 KB
        // in a 64-bit process), which the allowance covers.
        constexpr SIZE_T kAllowance = (sizeof(void*) == 8 ? 4 : 2) * 1024 * 1024;
        EXPECT_LE(CommittedBytes(), committed + kAllowance);
    }
}

// Freeing a DLL closes none of the host's handles, even while the host's
// other threads make and close handles of their own all along: the static
// runtime closes one of its locks itself while the library is freed, and a
// second close of that value closes whichever handle of the host took it
// meanwhile. Three threads keep taking and closing events; each event must
// still be there when its thread closes it.
TEST(ShippedDll, FreeingClosesNoHandleOfTheHost) {
    const std::string folder = xotest::ProgramFolder() + "..\\bin\\";
    for (const std::string& file : DllsIn(folder)) {
        SCOPED_TRACE(file);
        const std::string path = folder + file;
        std::atomic<bool> stop{false};
        std::atomic<int> made{0}, lost{0};
        std::vector<std::thread> churners;
        for (int t = 0; t < 3; ++t) {
            churners.emplace_back([&] {
                while (!stop) {
                    HANDLE events[16];
                    for (HANDLE& event : events) event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
                    for (HANDLE event : events) {
                        ++made;
                        if (event == nullptr || !::SetEvent(event) || !::CloseHandle(event)) ++lost;
                    }
                }
            });
        }
        for (int i = 0; i < 300; ++i) {
            HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (module == nullptr) {
                ADD_FAILURE() << "cycle " << i << ": the load failed, error " << ::GetLastError();
                break;
            }
            ::FreeLibrary(module);
        }
        stop = true;
        for (std::thread& churner : churners) churner.join();
        EXPECT_GT(made.load(), 0);
        EXPECT_EQ(lost.load(), 0) << "of " << made.load() << " events the host made, closed under it";
    }
}

// A shipped-built DLL that throws once on every load: the runtime's
// per-thread exception state takes a TLS slot and a semaphore on the first
// throw, and both come back when the DLL is freed.
TEST(ShippedDll, ExceptionInsideEachLoadKeepsTlsSlotsAndHandles) {
    const std::string path = xotest::ProgramFolder() + "..\\doubles\\throwing\\XoThrowing.dll";
    using ThrowAndCatchFn = int(__stdcall*)(int);
    auto cycle = [&path] {
        xodvnt::UniqueModule module(
            ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_NE(module.get(), nullptr) << path;
        auto entry = reinterpret_cast<ThrowAndCatchFn>(
            reinterpret_cast<void*>(::GetProcAddress(module.get(), "ThrowAndCatch")));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(1), 1);
        ASSERT_TRUE(::FreeLibrary(module.release()));  // the free itself is under test
    };
    ASSERT_NO_FATAL_FAILURE(cycle());
    const int before = FreeTlsSlots();
    const uintptr_t handles = NextHandleValue();
    for (int i = 1; i <= 500; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
        if (i % 100 == 0) {
            ASSERT_EQ(FreeTlsSlots(), before) << "after cycle " << i;
        }
    }
    EXPECT_LE(NextHandleValue(), handles + 8 * sizeof(HANDLE));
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
    const uintptr_t handles = NextHandleValue();
    const SIZE_T committed = CommittedBytes();
    for (int i = 0; i < 10000; ++i) ASSERT_NO_FATAL_FAILURE(cycle()) << "cycle " << i;
    EXPECT_EQ(FreeTlsSlots(), slots);
    // Two handles a cycle would move it by some 20,000 slots.
    EXPECT_LE(NextHandleValue(), handles + 8 * sizeof(HANDLE));
    // 19 KB a cycle would be 190 MB; 2 MB leaves room for heap growth noise.
    EXPECT_LE(CommittedBytes(), committed + 2 * 1024 * 1024);
    RecordProperty("NextHandleBefore", static_cast<int>(handles));
    RecordProperty("NextHandleAfter", static_cast<int>(NextHandleValue()));
    RecordProperty("CommittedKbBefore", static_cast<int>(committed / 1024));
    RecordProperty("CommittedKbAfter", static_cast<int>(CommittedBytes() / 1024));
}
