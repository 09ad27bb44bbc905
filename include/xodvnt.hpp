// XODVNT for C++17 hosts: owners for the loaded DLL, the client object, the
// device channel, the UDP server session and each peer registration, with
// results that convert to std::error_code. Header-only, over xodvnt.h;
// nothing here throws, and nothing the library calls back is ours, so no
// exception can reach XODVNT.dll.
//
// One host code serves both ways of reaching the DLL:
//   linked with the import library:  xodvnt::Client client(xodvnt::LinkedApi());
//   loaded at run time:              xodvnt::Library dll("C:\\app\\XODVNT.dll");
//                                    xodvnt::Client client(dll);
//
// Lifetimes. Every owner can be moved anywhere (into a struct, a growing
// vector, an optional) and ended in any order that compiles:
// - The export table a Library resolves lives on the heap, counted, and each
//   client made from it holds it (and so the DLL): moving or ending the
//   Library never leaves a client calling through a stale table.
// - A client object lives on the heap too, counted: its channel, its UDP
//   session and the registrations made through that session each hold it, so
//   XoDvNet_Delete runs when the last of them ends, never under one of them.
//   A rule "declare it after its client" would hold only by convention;
//   counting makes every order safe.
// - The UDP server is one per process, and this header counts its sessions
//   and registrations: the server closes when the last session has ended and
//   the last registration is gone, and a session's port() is the port the
//   server really listens on. The count covers the owners made through this
//   header in one program module for one XODVNT.dll: a host that also opens
//   or closes the server through the C functions keeps that apart.
// Counted rather than pinned (a Library or Client that cannot move): hosts keep
// them in structs and containers, which move what they hold. Counting
// allocates nothing new: the client object and the export table are
// allocated once, where the library itself allocates (XoDvNet_New,
// LoadLibrary); a channel, session or registration only adds a count.
// Owners that hold nothing (moved from, default-made, or whose open failed)
// are false and call nothing. One client object must not be used from two
// threads at once, whichever owner calls it; several clients may.
//
// Texts the header hands out are std::string_view; texts the library reads
// (addresses, OIDs, values, passwords) stay NUL-terminated const char*, as
// the DLL takes them: a string_view need not end in a NUL, and a copy would
// allocate where the C functions do not. Buffers are a pointer and a size.
//
// This header includes <windows.h>: a host that uses <winsock2.h> includes
// that first.
#ifndef XODVNT_HPP
#define XODVNT_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "xodvnt.hpp needs C++17 or later (-std=c++17, /std:c++17); a C or older C++ host includes xodvnt.h"
#else  // the rest only for C++17, so that the #error is the one message

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "xodbgout.h"
#include "xodvnt.h"
#include "xodvnt_dynamic.h"

namespace xodvnt {

// Size of the process's UDP peer table: a registration beyond it is refused.
inline constexpr int32_t kMaxPeers = 128;
// Longest node name that fits a UdpPeer.
inline constexpr std::size_t kMaxNodeName = sizeof(UdpPeer::node) - 1;

// Done or not: New, OpenDevice, OpenUdpServer, the address services and
// SnmpStringSend.
enum class [[nodiscard]] Result : int32_t {
    Ok = XODVNT_OK,
    Failed = XODVNT_FAILED,
};

// How a read or write of bytes ended.
enum class Transfer : int32_t {
    Moved = 1,                // `bytes` (above 0) went through
    Nothing = XODVNT_NOTHING, // nothing arrived, or could be sent, within the wait
    Error = XODVNT_ERROR,     // an error, the peer closed, or nothing is open
};

// SnmpVerifyPassword's result: Verified (0) or why not. Values without a
// name here are the device's other SNMP statuses (1 to 18) or the SNMP
// library's failures of the exchange (below -1); Text() explains each.
enum class [[nodiscard]] VerifyResult : int32_t {
    Verified = XODVNT_VERIFIED,
    Unavailable = XODVNT_VERIFY_UNAVAILABLE,
    SocketFailed = XODVNT_VERIFY_SOCKET_FAILED,
    BadAnswer = XODVNT_VERIFY_BAD_ANSWER,
    NotPrepared = XODVNT_VERIFY_NOT_PREPARED,
    TooLong = XODVNT_VERIFY_TOO_LONG,
    NoResponse = XODVNT_VERIFY_NO_RESPONSE,
    NoCrypto = XODVNT_VERIFY_NO_CRYPTO,
    UnknownVersion = XODVNT_VERIFY_UNKNOWN_VERSION,
    DeviceNoSuchName = XODVNT_DEVICE_STATUS_NO_SUCH_NAME,
    DeviceWrongValue = XODVNT_DEVICE_STATUS_WRONG_VALUE,
};

// The header's own outcomes, beside the library's results: why an owner is
// empty or a registration was refused. Their words are category().message().
enum class Errc : int {
    Failed = 1,        // a call that succeeds or fails failed (the trace says why)
    Nothing,           // a transfer moved nothing within its wait
    TransferError,     // a transfer failed, the peer closed, or nothing is open
    NotOpen,           // the owner holds nothing
    TooLarge,          // a length beyond a 32-bit count
    TableFull,         // the peer table already holds kMaxPeers peers
    NameTooLong,       // a node name longer than kMaxNodeName
    BadName,           // an empty node name, or one holding a NUL
    BadAddress,        // not dotted IPv4 text as a sender's address reads
    MissingExport,     // the DLL loaded but lacks an XoDvNet_ export
    NoMemory,          // no memory for an owner's record
    TooManyLibraries,  // more XODVNT.dll modules in the process than the header books
};

namespace detail {

// The words of the named results in xodvnt.h, and of the header's refusals.
class ResultCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "xodvnt"; }
    std::string message(int value) const override {
        switch (static_cast<Errc>(value)) {
            case Errc::Failed: return "not done";
            case Errc::Nothing: return "nothing arrived (or could be sent) within the wait";
            case Errc::TransferError:
                return "an error, the device closed the connection, or the channel or server is "
                       "not open";
            case Errc::NotOpen: return "the owner holds nothing (moved from, or its open failed)";
            case Errc::TooLarge: return "the length does not fit a 32-bit count";
            case Errc::TableFull: return "the peer table is full (128 peers)";
            case Errc::NameTooLong: return "the node name is longer than 34 characters";
            case Errc::BadName: return "the node name is empty or holds a NUL character";
            case Errc::BadAddress:
                return "the address is not dotted IPv4 text such as 192.0.2.1";
            case Errc::MissingExport: return "XODVNT.dll lacks one of its XoDvNet_ exports";
            case Errc::NoMemory: return "no memory could be had";
            case Errc::TooManyLibraries:
                return "too many XODVNT.dll modules in one process for the UDP server's count";
        }
        return value == 0 ? "done" : "unknown result";
    }
};

// The words of xodvnt_verify_result_text, for SnmpVerifyPassword's results.
class VerifyCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "xodvnt.verify"; }
    std::string message(int value) const override {
        return xodvnt_verify_result_text(static_cast<int32_t>(value));
    }
};

}  // namespace detail

// The category of Result, Transfer and Errc values.
inline const std::error_category& category() noexcept {
    static const detail::ResultCategory instance;
    return instance;
}
// The category of VerifyResult values: 0 (Verified) is no error.
inline const std::error_category& verify_category() noexcept {
    static const detail::VerifyCategory instance;
    return instance;
}

[[nodiscard]] inline std::error_code make_error_code(Errc value) noexcept {
    return {static_cast<int>(value), category()};
}
[[nodiscard]] inline std::error_code make_error_code(Result value) noexcept {
    return value == Result::Ok ? std::error_code() : make_error_code(Errc::Failed);
}
[[nodiscard]] inline std::error_code make_error_code(VerifyResult value) noexcept {
    return {static_cast<int>(value), verify_category()};
}

// One line that says what a verification result means; never null.
[[nodiscard]] inline const char* Text(VerifyResult result) noexcept {
    return xodvnt_verify_result_text(static_cast<int32_t>(result));
}

struct [[nodiscard]] TransferResult {
    Transfer status;
    int32_t bytes;  // above 0 only when status is Moved
    explicit operator bool() const noexcept { return status == Transfer::Moved; }
    [[nodiscard]] std::error_code error() const noexcept {
        if (status == Transfer::Moved) return {};
        return make_error_code(status == Transfer::Nothing ? Errc::Nothing : Errc::TransferError);
    }
};

// The result of a run-time trace setting (TraceSetting below).
enum class [[nodiscard]] TraceResult : int32_t {
    Changed = XODBGOUT_SETTING_CHANGED,
    Refused = XODBGOUT_SETTING_REFUSED,
    SwitchedOff = XODBGOUT_SETTING_SWITCHED_OFF,
    NotOpen = XODBGOUT_SETTING_NOT_OPEN,
    NoTraceLibrary = -1,  // no XoDbgOut.dll with DebugSetting in this process
};

}  // namespace xodvnt

namespace std {
template <>
struct is_error_code_enum<xodvnt::Errc> : true_type {};
template <>
struct is_error_code_enum<xodvnt::Result> : true_type {};
template <>
struct is_error_code_enum<xodvnt::VerifyResult> : true_type {};
}  // namespace std

namespace xodvnt {

// Changes one setting of the trace library that XODVNT.dll loaded (names and
// values as XoDbgOut's environment variables, see xodbgout.h), for instance
//   xodvnt::TraceSetting("XODBGOUT_STDERR", "1");
// from main() of a host linked with the import library.
[[nodiscard]] inline TraceResult TraceSetting(const char* name, const char* value) noexcept {
    const HMODULE library = ::GetModuleHandleA("XoDbgOut.dll");
    if (library == nullptr) return TraceResult::NoTraceLibrary;
    const FARPROC entry = ::GetProcAddress(library, "DebugSetting");
    if (entry == nullptr) return TraceResult::NoTraceLibrary;
    DebugSettingFn setting = nullptr;
    std::memcpy(&setting, &entry, sizeof(setting));
    return static_cast<TraceResult>(setting(name, value));
}

namespace detail {

// One owner template for the header's five owners: move-only, a moved-from
// owner holds Value{}, and `Traits::End` runs exactly once per held value.
// Traits: `Value` (trivially copyable, Value{} holds nothing),
// `static bool Holds(const Value&)` and `static void End(Value&)`.
template <class Traits>
class Owner {
public:
    using Value = typename Traits::Value;
    static_assert(std::is_trivially_copyable_v<Value>, "an owner's value is copied bytewise");

    Owner() noexcept = default;
    explicit Owner(const Value& value) noexcept : value_(value) {}
    ~Owner() { reset(); }
    Owner(Owner&& other) noexcept : value_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    explicit operator bool() const noexcept { return Traits::Holds(value_); }
    const Value& get() const noexcept { return value_; }
    Value& get() noexcept { return value_; }
    Value release() noexcept { return std::exchange(value_, Value{}); }
    // Ends what is held (if anything), then holds `value`.
    void reset(const Value& value = Value{}) noexcept {
        Value old = std::exchange(value_, value);
        if (Traits::Holds(old)) Traits::End(old);
    }

private:
    Value value_{};
};

// A length the library takes as a 32-bit count; false when it does not fit.
inline bool FitsCount(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

inline TransferResult CountResult(int32_t count) noexcept {
    if (count > 0) return {Transfer::Moved, count};
    return {count == 0 ? Transfer::Nothing : Transfer::Error, 0};
}

inline Result Checked(int32_t result) noexcept {
    return result == XODVNT_OK ? Result::Ok : Result::Failed;
}

// True for dotted IPv4 text as inet_ntoa writes a sender's address (four
// numbers 0 to 255, no sign, no leading zero): the only text a peer's
// address is ever compared with, so any other spelling could never match.
inline bool IsDottedAddress(std::string_view text) noexcept {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        const std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

// Which UDP server this program's owners share: one per XODVNT.dll module,
// with the count of its sessions and registrations.
struct ServerBook {
    HMODULE module = nullptr;
    long users = 0;          // export tables that point here
    long sessions = 0;       // UdpServer owners holding a session
    long registrations = 0;  // PeerRegistration owners holding a peer
};

struct ServerBooks {
    // A critical section rather than std::mutex: the win32 thread model of
    // MinGW's libstdc++ has no std::mutex. Never deleted: owners may end
    // during static destruction.
    ServerBooks() noexcept { ::InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    ServerBook books[8];
};

inline ServerBooks& Books() noexcept {
    static ServerBooks books;
    return books;
}

class BookLock {
public:
    BookLock() noexcept { ::EnterCriticalSection(&Books().lock); }
    ~BookLock() { ::LeaveCriticalSection(&Books().lock); }
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;
};

// The book of `module`'s server, taken by one more export table; null when
// every book serves another module.
inline ServerBook* TakeBook(HMODULE module) noexcept {
    BookLock held;
    ServerBook* free = nullptr;
    for (ServerBook& book : Books().books) {
        if (book.users > 0 && book.module == module) {
            ++book.users;
            return &book;
        }
        if (book.users == 0 && free == nullptr) free = &book;
    }
    if (free == nullptr) return nullptr;
    *free = ServerBook{module, 1, 0, 0};
    return free;
}

inline void ReturnBook(ServerBook* book) noexcept {
    if (book == nullptr) return;
    BookLock held;
    --book->users;
}

// The resolved exports of one XODVNT.dll, shared by count: a Library and the
// clients made from it each hold one count; the last frees the DLL.
struct Exports {
    std::atomic<long> counts{1};
    HMODULE module = nullptr;  // loaded by a Library and freed with the table; null when linked
    XoDvNetApi api{};
    ServerBook* book = nullptr;  // null: no UDP session can be opened
};

inline Exports* Hold(Exports* exports) noexcept {
    exports->counts.fetch_add(1, std::memory_order_relaxed);
    return exports;
}

inline void Drop(Exports* exports) noexcept {
    if (exports->counts.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ReturnBook(exports->book);
    if (exports->module != nullptr) ::FreeLibrary(exports->module);
    delete exports;
}

// One client object (XoDvNet_New to XoDvNet_Delete), shared by count between
// its Client and the channel, session and registrations made through it.
struct ClientCore {
    std::atomic<long> counts{1};
    Exports* exports = nullptr;  // one count held
    ClientHandle handle = nullptr;
    const XoDvNetApi& api() const noexcept { return exports->api; }
};

inline ClientCore* Hold(ClientCore* client) noexcept {
    client->counts.fetch_add(1, std::memory_order_relaxed);
    return client;
}

inline void Drop(ClientCore* client) noexcept {
    if (client->counts.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    client->api().Delete(client->handle);
    Drop(client->exports);
    delete client;
}

// Closes the process's UDP server once no session and no registration of
// this program holds it. The caller holds the BookLock.
inline void CloseIfUnheld(ServerBook& book, ClientCore* client) noexcept {
    if (book.sessions == 0 && book.registrations == 0) client->api().CloseUdpServer(client->handle);
}

struct LibraryTraits {
    using Value = Exports*;
    static bool Holds(Value value) noexcept { return value != nullptr; }
    static void End(Value value) noexcept { Drop(value); }
};

struct ClientTraits {
    using Value = ClientCore*;
    static bool Holds(Value value) noexcept { return value != nullptr; }
    static void End(Value value) noexcept { Drop(value); }
};

struct ChannelTraits {
    using Value = ClientCore*;
    static bool Holds(Value value) noexcept { return value != nullptr; }
    static void End(Value value) noexcept {
        value->api().CloseDevice(value->handle);
        Drop(value);
    }
};

struct Session {
    ClientCore* client = nullptr;  // one count held
    uint16_t port = 0;             // the port the server listens on
};

struct SessionTraits {
    using Value = Session;
    static bool Holds(const Value& value) noexcept { return value.client != nullptr; }
    static void End(Value& value) noexcept {
        {
            ServerBook& book = *value.client->exports->book;
            BookLock held;
            --book.sessions;
            CloseIfUnheld(book, value.client);
        }
        Drop(value.client);
    }
};

struct Registered {
    ClientCore* client = nullptr;  // one count held
    UdpPeer peer{};
};

struct RegistrationTraits {
    using Value = Registered;
    static bool Holds(const Value& value) noexcept { return value.client != nullptr; }
    static void End(Value& value) noexcept {
        {
            ServerBook& book = *value.client->exports->book;
            BookLock held;
            value.client->api().DeleteIpAddressUdpServer(value.client->handle, &value.peer);
            --book.registrations;
            CloseIfUnheld(book, value.client);
        }
        Drop(value.client);
    }
};

// Why a DLL did not load, in words that tell a missing file from one of the
// other architecture.
inline std::string_view LoadFailureText(DWORD error) noexcept {
    switch (error) {
        case ERROR_MOD_NOT_FOUND:
            return "XODVNT.dll not found, or a DLL it needs is missing (error 126)";
        case ERROR_BAD_EXE_FORMAT:
            return "XODVNT.dll is a DLL of the other architecture (32- or 64-bit), or no DLL "
                   "at all (error 193)";
        default: return "XODVNT.dll could not be loaded";
    }
}

}  // namespace detail

class Client;
class Library;
[[nodiscard]] inline const Library& LinkedApi() noexcept;

// XODVNT.dll and its resolved exports: loaded at run time by full path (with
// backslashes, so that its neighbours are found beside it), or the linked
// one of LinkedApi(). Empty when the DLL cannot be loaded or lacks an export;
// missing() then says why and error() gives the code. The table lives on the
// heap, shared with every client made from it, so the Library may be moved,
// or end, before them.
class Library {
public:
    Library() noexcept = default;
    Library(Library&&) noexcept = default;
    Library& operator=(Library&&) noexcept = default;
    Library(const Library&) = delete;  // one owner for what it holds: move it
    Library& operator=(const Library&) = delete;
    explicit Library(const char* path) noexcept {
        const HMODULE module = ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) {
            const DWORD error = ::GetLastError();
            missing_ = detail::LoadFailureText(error);
            error_ = std::error_code(static_cast<int>(error), std::system_category());
            return;
        }
        detail::Exports* exports = new (std::nothrow) detail::Exports;
        if (exports == nullptr) {
            ::FreeLibrary(module);
            missing_ = "no memory for the export table";
            error_ = make_error_code(Errc::NoMemory);
            return;
        }
        const char* name = XoDvNetResolve(module, &exports->api);
        if (name != nullptr) {
            delete exports;
            ::FreeLibrary(module);
            missing_ = name;
            error_ = make_error_code(Errc::MissingExport);
            return;
        }
        exports->module = module;
        exports->book = detail::TakeBook(module);
        owner_.reset(exports);
    }

    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }
    // The resolved exports, for calls of the C functions; valid while this
    // Library, or a client made from it, lives. All null when empty.
    const XoDvNetApi& api() const noexcept {
        static const XoDvNetApi none{};
        return owner_ ? owner_.get()->api : none;
    }
    // Why the load failed (empty when it did not): which file problem, or the
    // first export not found.
    [[nodiscard]] std::string_view missing() const noexcept { return missing_; }
    [[nodiscard]] std::error_code error() const noexcept { return error_; }

private:
    friend class Client;
    friend const Library& LinkedApi() noexcept;
    explicit Library(detail::Exports* shared) noexcept : owner_(shared) {}

    detail::Owner<detail::LibraryTraits> owner_;
    std::string_view missing_;
    std::error_code error_;
};

// The exports as the import library binds them. Only a host that calls this
// needs the import library at link time.
[[nodiscard]] inline const Library& LinkedApi() noexcept {
    // One count is never given back, so the table outlives every owner, also
    // those that end during static destruction.
    static detail::Exports linked;
    static const Library library = [] {
        XoDvNetApi& table = linked.api;
        table.New = &XoDvNet_New;
        table.Delete = &XoDvNet_Delete;
        table.OpenDevice = &XoDvNet_OpenDevice;
        table.ReadDevice = &XoDvNet_ReadDevice;
        table.WriteDevice = &XoDvNet_WriteDevice;
        table.CloseDevice = &XoDvNet_CloseDevice;
        table.OpenUdpServer = &XoDvNet_OpenUdpServer;
        table.CloseUdpServer = &XoDvNet_CloseUdpServer;
        table.AddIpAddressUdpServer = &XoDvNet_AddIpAddressUdpServer;
        table.DeleteIpAddressUdpServer = &XoDvNet_DeleteIpAddressUdpServer;
        table.ReadUdpServer = &XoDvNet_ReadUdpServer;
        table.WriteUdpServer = &XoDvNet_WriteUdpServer;
        table.GetLocalHost = &XoDvNet_GetLocalHost;
        table.GetLocalAddress = &XoDvNet_GetLocalAddress;
        table.GetAddressByName = &XoDvNet_GetAddressByName;
        table.GetLocalAddressEx = &XoDvNet_GetLocalAddressEx;
        table.SnmpStringSend = &XoDvNet_SnmpStringSend;
        table.SnmpVerifyPassword = &XoDvNet_SnmpVerifyPassword;
        // The module the loader bound: a Library(path) of the same DLL then
        // shares its server's count.
        linked.book = detail::TakeBook(::GetModuleHandleA("XODVNT.dll"));
        return Library(detail::Hold(&linked));
    }();
    return library;
}

class DeviceChannel;
class UdpServer;
class PeerRegistration;

// A peer of the UDP server by address or by node name, checked as it is
// made: false, with the reason in error(), when the library could never
// match it (an address not as a sender's reads, a name that does not fit).
class [[nodiscard]] Peer {
public:
    explicit operator bool() const noexcept { return !fault_; }
    [[nodiscard]] std::error_code error() const noexcept { return fault_; }
    const UdpPeer& record() const noexcept { return record_; }

private:
    Peer() noexcept = default;
    friend Peer PeerByAddress(std::string_view address) noexcept;
    friend Peer PeerByNode(std::string_view node) noexcept;
    UdpPeer record_{};
    std::error_code fault_;
};

[[nodiscard]] inline Peer PeerByAddress(std::string_view address) noexcept {
    Peer peer;
    peer.record_.type = XODVNT_PEER_BY_ADDRESS;
    if (!detail::IsDottedAddress(address)) {
        peer.fault_ = make_error_code(Errc::BadAddress);
        return peer;
    }
    std::memcpy(peer.record_.ip, address.data(), address.size());
    return peer;
}

[[nodiscard]] inline Peer PeerByNode(std::string_view node) noexcept {
    Peer peer;
    peer.record_.type = XODVNT_PEER_BY_NODE;
    if (node.empty() || node.find('\0') != std::string_view::npos) {
        peer.fault_ = make_error_code(Errc::BadName);
    } else if (node.size() > kMaxNodeName) {
        peer.fault_ = make_error_code(Errc::NameTooLong);
    } else {
        std::memcpy(peer.record_.node, node.data(), node.size());
    }
    return peer;
}

// One client object, from XoDvNet_New to XoDvNet_Delete. The object itself
// ends when this owner and every channel, session and registration made
// through it have ended.
class [[nodiscard]] Client {
public:
    Client() noexcept = default;
    Client(Client&&) noexcept = default;
    Client& operator=(Client&&) noexcept = default;
    Client(const Client&) = delete;  // one owner for what it holds: move it
    Client& operator=(const Client&) = delete;
    // Makes a client object; empty when no memory could be had, or when
    // `library` is empty.
    explicit Client(const Library& library) noexcept {
        if (!library) return;
        auto* client = new (std::nothrow) detail::ClientCore;
        if (client == nullptr) return;
        client->exports = detail::Hold(library.owner_.get());
        if (client->api().New(&client->handle) != XODVNT_OK) {
            detail::Drop(client->exports);
            delete client;
            return;
        }
        owner_.reset(client);
    }

    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }
    ClientHandle get() const noexcept { return owner_ ? owner_.get()->handle : nullptr; }

    // Connects to `port` at `address` (dotted IPv4); `readSize` is the receive
    // buffer's size. Empty when the open failed, or when this client's
    // channel is already open (a client has one).
    [[nodiscard]] DeviceChannel OpenDevice(int32_t port, const char* address,
                                           int32_t readSize) noexcept;
    // Opens (or joins) the process's UDP server on `port`; 0 lets the system
    // choose. The port asked for counts only when no session is open yet:
    // the session's port() is the one the server listens on. Empty when the
    // server could not be opened.
    [[nodiscard]] UdpServer OpenUdpServer(uint16_t port = XODVNT_DEFAULT_UDP_PORT) noexcept;

    // Address services: each writes NUL-terminated text into `buffer`. An
    // empty client fails them all without a call.
    [[nodiscard]] Result GetLocalHost(char* buffer, std::size_t size) const noexcept {
        return Call(size, [&](int32_t n) { return Api().GetLocalHost(Handle(), buffer, n); });
    }
    [[nodiscard]] Result GetLocalAddress(char* buffer, std::size_t size) const noexcept {
        return Call(size,
                    [&](int32_t n) { return Api().GetLocalAddress(Handle(), buffer, n); });
    }
    [[nodiscard]] Result GetAddressByName(const char* name, char* buffer,
                                          std::size_t size) const noexcept {
        return Call(size,
                    [&](int32_t n) { return Api().GetAddressByName(Handle(), name, buffer, n); });
    }
    [[nodiscard]] Result GetLocalAddressEx(const char* deviceAddress, char* buffer,
                                           std::size_t size) const noexcept {
        return Call(size, [&](int32_t n) {
            return Api().GetLocalAddressEx(Handle(), deviceAddress, buffer, n);
        });
    }

    // SNMP: `address` is "ip" or "ip:port". An empty client gives Failed and
    // Unavailable without a call.
    [[nodiscard]] Result SnmpStringSend(const char* address, const char* oid,
                                        const char* value) noexcept {
        if (!owner_) return Result::Failed;
        return detail::Checked(Api().SnmpStringSend(Handle(), address, oid, value));
    }
    [[nodiscard]] VerifyResult SnmpVerifyPassword(const char* address,
                                                  const char* password) noexcept {
        if (!owner_) return VerifyResult::Unavailable;
        return static_cast<VerifyResult>(Api().SnmpVerifyPassword(Handle(), address, password));
    }

private:
    const XoDvNetApi& Api() const noexcept { return owner_.get()->api(); }
    ClientHandle Handle() const noexcept { return owner_.get()->handle; }
    template <class Fn>
    Result Call(std::size_t size, Fn call) const noexcept {
        if (!owner_ || !detail::FitsCount(size)) return Result::Failed;
        return detail::Checked(call(static_cast<int32_t>(size)));
    }

    detail::Owner<detail::ClientTraits> owner_;
};

// The client's open TCP channel to one device, closed (XoDvNet_CloseDevice,
// which waits up to 5000 ms for the device's close) when the owner ends. It
// holds its client object alive.
class [[nodiscard]] DeviceChannel {
public:
    DeviceChannel() noexcept = default;
    DeviceChannel(DeviceChannel&&) noexcept = default;
    DeviceChannel& operator=(DeviceChannel&&) noexcept = default;
    DeviceChannel(const DeviceChannel&) = delete;  // one owner for what it holds: move it
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }

    // One send, after waiting up to 5000 ms for the socket to be writable.
    [[nodiscard]] TransferResult Write(const void* data, std::size_t length) noexcept {
        if (!owner_ || !detail::FitsCount(length)) return {Transfer::Error, 0};
        detail::ClientCore* client = owner_.get();
        return detail::CountResult(
            client->api().WriteDevice(client->handle, data, static_cast<int32_t>(length)));
    }
    [[nodiscard]] TransferResult Write(std::string_view data) noexcept {
        return Write(data.data(), data.size());
    }
    // Buffered bytes first; otherwise one receive after a wait of up to 50 ms.
    [[nodiscard]] TransferResult Read(void* buffer, std::size_t wanted) noexcept {
        if (!owner_ || !detail::FitsCount(wanted)) return {Transfer::Error, 0};
        detail::ClientCore* client = owner_.get();
        return detail::CountResult(
            client->api().ReadDevice(client->handle, buffer, static_cast<int32_t>(wanted)));
    }
    // Closes now; the owner is empty afterwards.
    void Close() noexcept { owner_.reset(); }

private:
    friend class Client;
    explicit DeviceChannel(detail::ClientCore* held) noexcept : owner_(held) {}
    detail::Owner<detail::ChannelTraits> owner_;
};

// One registered peer of the UDP server, deleted (with its queued datagrams)
// when the owner ends; it holds the server open and its client alive. A
// refused registration is empty and error() says why. It keeps its UdpPeer:
// a read by node name writes the address the peer was learned at into it.
class [[nodiscard]] PeerRegistration {
public:
    PeerRegistration() noexcept = default;
    PeerRegistration(PeerRegistration&&) noexcept = default;
    PeerRegistration& operator=(PeerRegistration&&) noexcept = default;
    PeerRegistration(const PeerRegistration&) = delete;  // one owner for what it holds: move it
    PeerRegistration& operator=(const PeerRegistration&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }
    // Why this owner holds no peer: the refusal, or NotOpen; none when it does.
    [[nodiscard]] std::error_code error() const noexcept {
        return owner_ ? std::error_code() : make_error_code(refusal_);
    }
    const UdpPeer& peer() const noexcept { return owner_.get().peer; }
    // The peer's address: as registered, or as learned from a status message.
    std::string_view address() const noexcept { return owner_.get().peer.ip; }

    // The oldest queued datagram of this peer, after taking in at most one
    // from the socket; `senderPort` (may be null) receives the sender's port.
    [[nodiscard]] TransferResult Read(void* buffer, std::size_t size, uint16_t* senderPort) noexcept {
        if (!owner_ || !detail::FitsCount(size)) return {Transfer::Error, 0};
        detail::Registered& held = owner_.get();
        uint16_t unwanted = 0;  // the library refuses a read without a place for the port
        return detail::CountResult(held.client->api().ReadUdpServer(
            held.client->handle, buffer, static_cast<int32_t>(size), &held.peer,
            senderPort != nullptr ? senderPort : &unwanted));
    }
    // Deletes the peer now; the owner is empty afterwards.
    void Delete() noexcept { owner_.reset(); }

private:
    friend class UdpServer;
    explicit PeerRegistration(Errc refusal) noexcept : refusal_(refusal) {}
    explicit PeerRegistration(const detail::Registered& held) noexcept : owner_(held) {}
    detail::Owner<detail::RegistrationTraits> owner_;
    Errc refusal_ = Errc::NotOpen;
};

// A session of the process-wide UDP server, opened by Client::OpenUdpServer.
// The server closes (XoDvNet_CloseUdpServer) when the last session of this
// program has ended and the last registration is gone, whatever the order.
// A session holds its client alive.
class [[nodiscard]] UdpServer {
public:
    UdpServer() noexcept = default;
    UdpServer(UdpServer&&) noexcept = default;
    UdpServer& operator=(UdpServer&&) noexcept = default;
    UdpServer(const UdpServer&) = delete;  // one owner for what it holds: move it
    UdpServer& operator=(const UdpServer&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }
    // The port the server listens on; 0 when empty.
    uint16_t port() const noexcept { return owner_.get().port; }

    // Registers `peer`. Empty, with the reason in error(), when this session
    // is, when the peer was refused as it was made, or when the peer table
    // already holds kMaxPeers of this program's registrations. A node name
    // that does not resolve is still registered (the trace says so): its
    // address can be learned from its status messages.
    [[nodiscard]] PeerRegistration Add(const Peer& peer) noexcept {
        if (!owner_) return PeerRegistration(Errc::NotOpen);
        if (!peer) return PeerRegistration(static_cast<Errc>(peer.error().value()));
        detail::ClientCore* client = owner_.get().client;
        detail::ServerBook& book = *client->exports->book;
        detail::BookLock held;
        if (book.registrations >= kMaxPeers) return PeerRegistration(Errc::TableFull);
        client->api().AddIpAddressUdpServer(client->handle, &peer.record());
        ++book.registrations;
        return PeerRegistration(detail::Registered{detail::Hold(client), peer.record()});
    }
    // One datagram from the server's socket to `address`:`port`.
    [[nodiscard]] TransferResult Write(const void* data, std::size_t length, const char* address,
                         uint16_t port) noexcept {
        if (!owner_ || !detail::FitsCount(length)) return {Transfer::Error, 0};
        detail::ClientCore* client = owner_.get().client;
        return detail::CountResult(client->api().WriteUdpServer(
            client->handle, data, static_cast<int32_t>(length), address, port));
    }
    [[nodiscard]] TransferResult Write(std::string_view data, const char* address, uint16_t port) noexcept {
        return Write(data.data(), data.size(), address, port);
    }
    // Ends this session now; the owner is empty afterwards.
    void Close() noexcept { owner_.reset(); }

private:
    friend class Client;
    explicit UdpServer(const detail::Session& held) noexcept : owner_(held) {}
    detail::Owner<detail::SessionTraits> owner_;
};

inline DeviceChannel Client::OpenDevice(int32_t port, const char* address,
                                        int32_t readSize) noexcept {
    if (!owner_ || Api().OpenDevice(Handle(), port, address, readSize) != XODVNT_OK) return {};
    return DeviceChannel(detail::Hold(owner_.get()));
}

inline UdpServer Client::OpenUdpServer(uint16_t port) noexcept {
    if (!owner_ || owner_.get()->exports->book == nullptr) return {};
    detail::ServerBook& book = *owner_.get()->exports->book;
    detail::BookLock held;
    if (Api().OpenUdpServer(Handle(), &port) != XODVNT_OK) return {};
    ++book.sessions;
    return UdpServer(detail::Session{detail::Hold(owner_.get()), port});
}

}  // namespace xodvnt

#endif  // C++17
#endif  // XODVNT_HPP
