// The owners of memory regions: what the process's address space says after
// each owner lets go, since a wrong release (a size given to MEM_RELEASE, a
// decommit) fails without a word and only leaks.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "unique_resource.h"

using namespace xodvnt;

namespace {

DWORD StateOf(const void* address) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(address, &region, sizeof(region)) != sizeof(region)) return 0;
    return region.State;
}

}  // namespace

TEST(UniqueResource, VirtualRegionIsReleasedWholeOnceItsLastOwnerGoes) {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    const SIZE_T size = 3 * info.dwPageSize;
    void* base = nullptr;
    {
        UniqueVirtualRegion first(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT,
                                                 PAGE_READWRITE));
        ASSERT_TRUE(first);
        base = first.get();
        UniqueVirtualRegion second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(StateOf(base), DWORD(MEM_COMMIT));
        EXPECT_EQ(StateOf(static_cast<char*>(base) + size - 1), DWORD(MEM_COMMIT));
    }
    EXPECT_EQ(StateOf(base), DWORD(MEM_FREE));
    EXPECT_EQ(StateOf(static_cast<char*>(base) + size - 1), DWORD(MEM_FREE));
}

TEST(UniqueResource, MappedViewIsUnmappedOnResetWhileTheMappingLives) {
    const UniqueHandle mapping(
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_TRUE(mapping);
    UniqueMappedView view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(view);
    void* const address = view.get();
    EXPECT_EQ(StateOf(address), DWORD(MEM_COMMIT));
    view.reset();
    EXPECT_FALSE(view);
    EXPECT_EQ(StateOf(address), DWORD(MEM_FREE));
}
