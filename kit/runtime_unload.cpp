// Linked into every DLL we ship (see xo_use_shipped_toolchain): gives back
// what the statically linked GCC runtime takes on each load and never
// returns on FreeLibrary, so that a host may load and free us for ever.
//  - libgcc's unwinder (its frame-registration lock), the C++ runtime's
//    emergency exception pool and emulated TLS each create a semaphore the
//    first time they are used; nothing ever closes them.
//  - The first exception thrown takes a TLS slot for the runtime's
//    per-thread state (emulated TLS), never given back.
//  - The emergency pool's memory (about 19 KB) is never freed.
// Some of those semaphores the runtime does close itself (a lock's own
// destructor, even during the unload): a handle is closed once only, since a
// second close would close whatever handle of the host's now has its value.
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

// Set once the release below has closed the semaphores still open.
LONG g_released = 0;

// The system's CloseHandle, found by name, since the import slot names the
// wrapper below. A plain global (no guarded static): the runtime's guard may
// itself close a handle.
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
CloseHandleFn g_systemCloseHandle = nullptr;
BOOL SystemCloseHandle(HANDLE handle) {
    CloseHandleFn close = g_systemCloseHandle;
    if (close == nullptr) {
        close = reinterpret_cast<CloseHandleFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "CloseHandle")));
        g_systemCloseHandle = close;
    }
    return close(handle);
}

// Every CloseHandle of this library comes here. A tracked semaphore leaves
// the table when the runtime closes it itself; one the release has closed
// already is not closed again.
BOOL WINAPI TrackedCloseHandle(HANDLE handle) {
    if (handle != nullptr) {
        const LONG count = g_semaphoreCount < kMaxTracked ? g_semaphoreCount : kMaxTracked;
        for (LONG i = 0; i < count; ++i) {
            if (g_semaphores[i] != handle) continue;
            if (g_released != 0) return TRUE;
            if (::InterlockedCompareExchangePointer(&g_semaphores[i], nullptr, handle) == handle) break;
        }
    }
    return SystemCloseHandle(handle);
}

// The runtime's TLS slots, taken through the other import slot below.
DWORD g_keys[kMaxTracked];
LONG g_keyCount = 0;

// The import slot now names this wrapper, so the system's TlsAlloc is found
// by name.
DWORD WINAPI TrackedTlsAlloc() {
    using TlsAllocFn = DWORD(WINAPI*)();
    static const TlsAllocFn real = reinterpret_cast<TlsAllocFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "TlsAlloc")));
    const DWORD index = real();
    if (index != TLS_OUT_OF_INDEXES) {
        const LONG slot = ::InterlockedIncrement(&g_keyCount) - 1;
        if (slot < kMaxTracked) g_keys[slot] = index;
    }
    return index;
}

// Runs when the library is freed (its statics end in reverse order, and this
// one is made after the runtime's own start-up). By then no thread runs our
// code, so the runtime's locks are uncontended: an uncontended lock never
// touches its semaphore, which may therefore be closed before the runtime's
// last clean-up steps take and release those locks. Those steps may still
// read a freed TLS slot: nothing takes slots during the unload, so they read
// 0, which the runtime takes as nothing held.
struct RuntimeRelease {
    ~RuntimeRelease() {
        __gnu_cxx::__freeres();
        // The table is kept: a close the runtime makes after this one is
        // recognised and skipped.
        const LONG count = g_semaphoreCount < kMaxTracked ? g_semaphoreCount : kMaxTracked;
        for (LONG i = 0; i < count; ++i) {
            if (g_semaphores[i] != nullptr) SystemCloseHandle(g_semaphores[i]);
        }
        ::InterlockedExchange(&g_released, 1);
        const LONG keys = g_keyCount < kMaxTracked ? g_keyCount : kMaxTracked;
        for (LONG i = 0; i < keys; ++i) ::TlsFree(g_keys[i]);
        g_keyCount = 0;
    }
} g_runtimeRelease;

}  // namespace

#if defined(__i386__)
// The runtime's libraries call CreateSemaphoreW and TlsAlloc through these
// import slots; defining them here routes their calls (and only theirs: our
// own code calls neither) to the tracking wrappers. Every CloseHandle of the
// library, ours and the runtime's, goes through the third.
extern "C" {
extern void* const xo_imp_CreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16");
void* const xo_imp_CreateSemaphoreW = reinterpret_cast<void*>(&TrackedCreateSemaphoreW);
extern void* const xo_imp_TlsAlloc __asm__("__imp__TlsAlloc@0");
void* const xo_imp_TlsAlloc = reinterpret_cast<void*>(&TrackedTlsAlloc);
extern void* const xo_imp_CloseHandle __asm__("__imp__CloseHandle@4");
void* const xo_imp_CloseHandle = reinterpret_cast<void*>(&TrackedCloseHandle);
}
#elif defined(__x86_64__)
extern "C" {
extern void* const xo_imp_CreateSemaphoreW __asm__("__imp_CreateSemaphoreW");
void* const xo_imp_CreateSemaphoreW = reinterpret_cast<void*>(&TrackedCreateSemaphoreW);
extern void* const xo_imp_TlsAlloc __asm__("__imp_TlsAlloc");
void* const xo_imp_TlsAlloc = reinterpret_cast<void*>(&TrackedTlsAlloc);
extern void* const xo_imp_CloseHandle __asm__("__imp_CloseHandle");
void* const xo_imp_CloseHandle = reinterpret_cast<void*>(&TrackedCloseHandle);
}
#else
#error "runtime_unload.cpp: name the CreateSemaphoreW import slot for this architecture"
#endif
