// Linked into a test build of DeZaZURA.dll only: the library's own operator
// new, counted, and made to fail on the Nth allocation after it is armed, so
// that a test can walk every allocation an entry point's path makes.
//   DzTestArmAllocationFault(n): count from 0; n > 0 makes the nth
//     allocation from now fail (bad_alloc, or null for the nothrow forms).
//   DzTestAllocations(): the allocations since the last arming.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int32_t> g_count{0};
std::atomic<int32_t> g_failAt{0};

void* Allocate(std::size_t size) {
    const int32_t n = ++g_count;
    if (n == g_failAt.load()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" __declspec(dllexport) void __stdcall DzTestArmAllocationFault(int32_t n) {
    g_failAt = 0;
    g_count = 0;
    g_failAt = n;
}

extern "C" __declspec(dllexport) int32_t __stdcall DzTestAllocations() { return g_count.load(); }
