// Movable, non-copyable owner of one system resource: the close function runs
// exactly once, when the owner is reset or destroyed. (Named mutexes have
// their own owner, LockHold, which also releases.)
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <utility>

namespace xodvnt {

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept : value_(Traits::Invalid()) {}
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }

    void reset(Type value = Traits::Invalid()) noexcept {
        Type old = value_;
        value_ = value;
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

private:
    Type value_;
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};

struct SocketEventTraits {
    using Type = WSAEVENT;
    static Type Invalid() noexcept { return WSA_INVALID_EVENT; }
    static void Close(Type h) noexcept { ::WSACloseEvent(h); }
};

// A kernel handle whose failure value is null (events, threads, mutexes).
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

// A handle whose failure value is INVALID_HANDLE_VALUE (CreateFile, snapshots).
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() noexcept { return INVALID_SOCKET; }
    static void Close(Type s) noexcept { ::closesocket(s); }
};

// A block from the C run-time heap (malloc).
struct HeapBlockTraits {
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type p) noexcept { std::free(p); }
};

// A region reserved by VirtualAlloc: released whole, as MEM_RELEASE requires.
struct VirtualRegionTraits {
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type p) noexcept { ::VirtualFree(p, 0, MEM_RELEASE); }
};

// A view of a file mapping (MapViewOfFile); the mapping handle has its own owner.
struct MappedViewTraits {
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type p) noexcept { ::UnmapViewOfFile(p); }
};

using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueSocketEvent = UniqueResource<SocketEventTraits>;
using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
using UniqueSocket = UniqueResource<SocketTraits>;
using UniqueHeapBlock = UniqueResource<HeapBlockTraits>;
using UniqueVirtualRegion = UniqueResource<VirtualRegionTraits>;
using UniqueMappedView = UniqueResource<MappedViewTraits>;

}  // namespace xodvnt
