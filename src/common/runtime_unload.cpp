// Linked into every DLL we ship (see xo_use_shipped_toolchain): gives back
// what the statically linked GCC runtime takes on each load and never
// returns on FreeLibrary, so that a host may load and free us for ever.
//  - libgcc's unwinder (its frame-registration lock), the C++ runtime's
//    emergency exception pool and emulated TLS each create a semaphore the
//    first time they are used; nothing ever closes them.
//  - The emergency pool's memory (about 19 KB) is never freed.
#include <windows.h>

namespace __gnu_cxx {
void __freeres();  // libstdc++: frees the emergency exception pool
}

namespace {

// The runtime's semaphores. They are made through the import slot below, so
// each one is seen; a handful exist per load.
constexpr LONG kMaxTracked = 32;
HANDLE g_semaphores[kMaxTracked];
LONG g_semaphoreCount = 0;

HANDLE WINAPI TrackedCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                                      LPCWSTR name) {
    HANDLE semaphore =
        ::CreateSemaphoreExW(attributes, initial, maximum, name, 0, SEMAPHORE_ALL_ACCESS);
    if (semaphore != nullptr) {
        const LONG slot = ::InterlockedIncrement(&g_semaphoreCount) - 1;
        if (slot < kMaxTracked) g_semaphores[slot] = semaphore;
    }
    return semaphore;
}

// Runs when the library is freed (its statics end in reverse order, and this
// one is made after the runtime's own start-up). By then no thread runs our
// code, so the runtime's locks are uncontended: an uncontended lock never
// touches its semaphore, which may therefore be closed before the runtime's
// last clean-up steps take and release those locks.
struct RuntimeRelease {
    ~RuntimeRelease() {
        __gnu_cxx::__freeres();
        const LONG count = g_semaphoreCount < kMaxTracked ? g_semaphoreCount : kMaxTracked;
        for (LONG i = 0; i < count; ++i) ::CloseHandle(g_semaphores[i]);
        g_semaphoreCount = 0;
    }
} g_runtimeRelease;

}  // namespace

#if defined(__i386__)
// The runtime's libraries call CreateSemaphoreW through this import slot;
// defining it here routes their calls (and only theirs: our own code never
// calls CreateSemaphoreW) to the tracking wrapper.
extern "C" {
extern void* const xo_imp_CreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16");
void* const xo_imp_CreateSemaphoreW = reinterpret_cast<void*>(&TrackedCreateSemaphoreW);
}
#elif defined(__x86_64__)
extern "C" {
extern void* const xo_imp_CreateSemaphoreW __asm__("__imp_CreateSemaphoreW");
void* const xo_imp_CreateSemaphoreW = reinterpret_cast<void*>(&TrackedCreateSemaphoreW);
}
#else
#error "runtime_unload.cpp: name the CreateSemaphoreW import slot for this architecture"
#endif
