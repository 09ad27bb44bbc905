// XODVNT for C++17 hosts: owners for the client object, the device channel,
// the UDP server session and each peer registration, and results as enum
// class values. Header-only, over xodvnt.h; nothing here throws, and nothing
// the library calls back is ours, so no exception can reach XODVNT.dll.
//
// Every owner works through a table of the 18 exports (XoDvNetApi, from
// xodvnt_dynamic.h), so one host code serves both ways of reaching the DLL:
//   linked with the import library:  xodvnt::Client client(xodvnt::LinkedApi());
//   loaded at run time:              xodvnt::Library dll("C:\\app\\XODVNT.dll");
//                                    xodvnt::Client client(dll.api());
// A table must outlive every owner made from it. Owners are move-only; one
// that was moved from, or whose open failed, is empty (false) and does nothing.
// This header includes <windows.h>: a host that uses <winsock2.h> includes
// that first.
#ifndef XODVNT_HPP
#define XODVNT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "xodbgout.h"
#include "xodvnt.h"
#include "xodvnt_dynamic.h"

namespace xodvnt {

// Done or not: New, OpenDevice, OpenUdpServer, the address services and
// SnmpStringSend.
enum class Result : int32_t {
    Ok = XODVNT_OK,
    Failed = XODVNT_FAILED,
};

// How a read or write of bytes ended.
enum class Transfer : int32_t {
    Moved = 1,                // `bytes` (above 0) went through
    Nothing = XODVNT_NOTHING, // nothing arrived, or could be sent, within the wait
    Error = XODVNT_ERROR,     // an error, the peer closed, or nothing is open
};

struct TransferResult {
    Transfer status;
    int32_t bytes;  // above 0 only when status is Moved
    explicit operator bool() const noexcept { return status == Transfer::Moved; }
};

// SnmpVerifyPassword's result: Verified (0) or why not. Values without a
// name here are the device's other SNMP statuses (1 to 18) or the SNMP
// library's failures of the exchange (below -1); Text() explains each.
enum class VerifyResult : int32_t {
    Verified = XODVNT_VERIFIED,
    Unavailable = XODVNT_VERIFY_UNAVAILABLE,
    TooLong = XODVNT_VERIFY_TOO_LONG,
    NoResponse = XODVNT_VERIFY_NO_RESPONSE,
    NoCrypto = XODVNT_VERIFY_NO_CRYPTO,
    UnknownVersion = XODVNT_VERIFY_UNKNOWN_VERSION,
    DeviceNoSuchName = XODVNT_DEVICE_STATUS_NO_SUCH_NAME,
    DeviceWrongValue = XODVNT_DEVICE_STATUS_WRONG_VALUE,
};

// One line that says what a verification result means; never null.
inline const char* Text(VerifyResult result) noexcept {
    return xodvnt_verify_result_text(static_cast<int32_t>(result));
}

// The result of a run-time trace setting (TraceSetting below).
enum class TraceResult : int32_t {
    Changed = XODBGOUT_SETTING_CHANGED,
    Refused = XODBGOUT_SETTING_REFUSED,
    SwitchedOff = XODBGOUT_SETTING_SWITCHED_OFF,
    NotOpen = XODBGOUT_SETTING_NOT_OPEN,
    NoTraceLibrary = -1,  // no XoDbgOut.dll with DebugSetting in this process
};

// Changes one setting of the trace library that XODVNT.dll loaded (names and
// values as XoDbgOut's environment variables, see xodbgout.h), for instance
//   xodvnt::TraceSetting("XODBGOUT_STDERR", "1");
// from main() of a host linked with the import library.
inline TraceResult TraceSetting(const char* name, const char* value) noexcept {
    const HMODULE library = ::GetModuleHandleA("XoDbgOut.dll");
    if (library == nullptr) return TraceResult::NoTraceLibrary;
    const FARPROC entry = ::GetProcAddress(library, "DebugSetting");
    if (entry == nullptr) return TraceResult::NoTraceLibrary;
    DebugSettingFn setting = nullptr;
    std::memcpy(&setting, &entry, sizeof(setting));
    return static_cast<TraceResult>(setting(name, value));
}

// The exports as the import library binds them. Only a host that calls this
// needs the import library at link time.
inline const XoDvNetApi& LinkedApi() noexcept {
    static const XoDvNetApi api = [] {
        XoDvNetApi table{};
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
        return table;
    }();
    return api;
}

namespace detail {

// A length the library takes as a 32-bit count; false when it does not fit.
inline bool FitsCount(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

inline TransferResult CountResult(int32_t count) noexcept {
    if (count > 0) return {Transfer::Moved, count};
    return {count == 0 ? Transfer::Nothing : Transfer::Error, 0};
}

// Copies `text` into a fixed field, NUL-terminated; false (the field left
// all zero) when it does not fit.
template <std::size_t N>
bool CopyField(char (&field)[N], std::string_view text) noexcept {
    std::memset(field, 0, N);
    if (text.size() >= N) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

}  // namespace detail

// XODVNT.dll loaded at run time by full path (with backslashes, so that its
// neighbours are found beside it) and its exports resolved. Empty when the
// DLL cannot be loaded or lacks an export; missing() then names it.
class Library {
public:
    Library() noexcept = default;
    explicit Library(const char* path) noexcept {
        module_ = ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module_ == nullptr) {
            missing_ = "XODVNT.dll";
            return;
        }
        missing_ = XoDvNetResolve(module_, &api_);
        if (missing_ != nullptr) Reset();
    }
    ~Library() { Reset(); }
    Library(Library&& other) noexcept { *this = std::move(other); }
    Library& operator=(Library&& other) noexcept {
        if (this != &other) {
            Reset();
            module_ = std::exchange(other.module_, nullptr);
            api_ = std::exchange(other.api_, XoDvNetApi{});
            missing_ = std::exchange(other.missing_, nullptr);
        }
        return *this;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const noexcept { return module_ != nullptr; }
    // The resolved exports; valid while this object holds the DLL.
    const XoDvNetApi& api() const noexcept { return api_; }
    // Why the load failed: "XODVNT.dll", or the first export not found.
    const char* missing() const noexcept { return missing_; }

private:
    void Reset() noexcept {
        if (module_ != nullptr) ::FreeLibrary(module_);
        module_ = nullptr;
        api_ = XoDvNetApi{};
    }
    HMODULE module_ = nullptr;
    XoDvNetApi api_{};
    const char* missing_ = nullptr;
};

class DeviceChannel;
class UdpServer;

// One client object, from XoDvNet_New to XoDvNet_Delete. One client must not
// be used from two threads at once; several clients may. Its channel, server
// session and registrations must end before it does (declare them after it).
class Client {
public:
    Client() noexcept = default;
    // Makes a client object; empty when no memory could be had, or when
    // `api` is the empty table of a Library that did not load.
    explicit Client(const XoDvNetApi& api) noexcept : api_(&api) {
        if (api.New == nullptr || api.New(&handle_) != XODVNT_OK) handle_ = nullptr;
    }
    ~Client() { Reset(); }
    Client(Client&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
    Client& operator=(Client&& other) noexcept {
        if (this != &other) {
            Reset();
            api_ = other.api_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    explicit operator bool() const noexcept { return handle_ != nullptr; }
    ClientHandle get() const noexcept { return handle_; }
    const XoDvNetApi& api() const noexcept { return *api_; }

    // Connects to `port` at `address` (dotted IPv4); `readSize` is the receive
    // buffer's size. The channel is empty when the open failed.
    DeviceChannel OpenDevice(int32_t port, const char* address, int32_t readSize) noexcept;
    // Opens (or joins) the process's UDP server on `port`; 0 lets the system
    // choose. Empty when it could not be opened.
    UdpServer OpenUdpServer(uint16_t port = XODVNT_DEFAULT_UDP_PORT) noexcept;

    // Address services: each writes NUL-terminated text into `buffer`. An
    // empty client fails them all without a call.
    Result GetLocalHost(char* buffer, int32_t size) const noexcept {
        return handle_ ? Checked(api_->GetLocalHost(handle_, buffer, size)) : Result::Failed;
    }
    Result GetLocalAddress(char* buffer, int32_t size) const noexcept {
        return handle_ ? Checked(api_->GetLocalAddress(handle_, buffer, size)) : Result::Failed;
    }
    Result GetAddressByName(const char* name, char* buffer, int32_t size) const noexcept {
        return handle_ ? Checked(api_->GetAddressByName(handle_, name, buffer, size))
                       : Result::Failed;
    }
    Result GetLocalAddressEx(const char* deviceAddress, char* buffer,
                             int32_t size) const noexcept {
        return handle_ ? Checked(api_->GetLocalAddressEx(handle_, deviceAddress, buffer, size))
                       : Result::Failed;
    }

    // SNMP: `address` is "ip" or "ip:port". An empty client gives Failed and
    // Unavailable without a call.
    Result SnmpStringSend(const char* address, const char* oid, const char* value) noexcept {
        return handle_ ? Checked(api_->SnmpStringSend(handle_, address, oid, value))
                       : Result::Failed;
    }
    VerifyResult SnmpVerifyPassword(const char* address, const char* password) noexcept {
        if (handle_ == nullptr) return VerifyResult::Unavailable;
        return static_cast<VerifyResult>(api_->SnmpVerifyPassword(handle_, address, password));
    }

private:
    static Result Checked(int32_t result) noexcept {
        return result == XODVNT_OK ? Result::Ok : Result::Failed;
    }
    void Reset() noexcept {
        if (handle_ != nullptr) api_->Delete(handle_);
        handle_ = nullptr;
    }
    const XoDvNetApi* api_ = nullptr;
    ClientHandle handle_ = nullptr;
};

// The client's open TCP channel to one device, closed (XoDvNet_CloseDevice,
// which waits up to 5000 ms for the device's close) when the owner ends.
class DeviceChannel {
public:
    DeviceChannel() noexcept = default;
    ~DeviceChannel() { Close(); }
    DeviceChannel(DeviceChannel&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
    DeviceChannel& operator=(DeviceChannel&& other) noexcept {
        if (this != &other) {
            Close();
            api_ = other.api_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // One send, after waiting up to 5000 ms for the socket to be writable.
    TransferResult Write(const void* data, std::size_t length) noexcept {
        if (handle_ == nullptr || !detail::FitsCount(length)) return {Transfer::Error, 0};
        return detail::CountResult(
            api_->WriteDevice(handle_, data, static_cast<int32_t>(length)));
    }
    TransferResult Write(std::string_view data) noexcept {
        return Write(data.data(), data.size());
    }
    // Buffered bytes first; otherwise one receive after a wait of up to 50 ms.
    TransferResult Read(void* buffer, std::size_t wanted) noexcept {
        if (handle_ == nullptr || !detail::FitsCount(wanted)) return {Transfer::Error, 0};
        return detail::CountResult(
            api_->ReadDevice(handle_, buffer, static_cast<int32_t>(wanted)));
    }
    // Closes now; the owner is empty afterwards.
    void Close() noexcept {
        if (handle_ != nullptr) api_->CloseDevice(handle_);
        handle_ = nullptr;
    }

private:
    friend class Client;
    DeviceChannel(const XoDvNetApi* api, ClientHandle handle) noexcept
        : api_(api), handle_(handle) {}
    const XoDvNetApi* api_ = nullptr;
    ClientHandle handle_ = nullptr;
};

// A peer of the UDP server by address or by node name. The texts are cut to
// nothing (and Add refuses the peer) when they do not fit their fields.
inline UdpPeer PeerByAddress(std::string_view address) noexcept {
    UdpPeer peer{};
    peer.type = XODVNT_PEER_BY_ADDRESS;
    detail::CopyField(peer.ip, address);
    return peer;
}
inline UdpPeer PeerByNode(std::string_view node) noexcept {
    UdpPeer peer{};
    peer.type = XODVNT_PEER_BY_NODE;
    detail::CopyField(peer.node, node);
    return peer;
}

// One registered peer of the UDP server, deleted (with its queued datagrams)
// when the owner ends. It keeps its UdpPeer: a read by node name writes the
// address the peer was learned at into peer().ip.
class PeerRegistration {
public:
    PeerRegistration() noexcept = default;
    ~PeerRegistration() { Delete(); }
    PeerRegistration(PeerRegistration&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)), peer_(other.peer_) {}
    PeerRegistration& operator=(PeerRegistration&& other) noexcept {
        if (this != &other) {
            Delete();
            api_ = other.api_;
            handle_ = std::exchange(other.handle_, nullptr);
            peer_ = other.peer_;
        }
        return *this;
    }
    PeerRegistration(const PeerRegistration&) = delete;
    PeerRegistration& operator=(const PeerRegistration&) = delete;

    explicit operator bool() const noexcept { return handle_ != nullptr; }
    const UdpPeer& peer() const noexcept { return peer_; }

    // The oldest queued datagram of this peer, after taking in at most one
    // from the socket; `senderPort` receives the sender's port.
    TransferResult Read(void* buffer, std::size_t size, uint16_t* senderPort) noexcept {
        if (handle_ == nullptr || !detail::FitsCount(size)) return {Transfer::Error, 0};
        return detail::CountResult(
            api_->ReadUdpServer(handle_, buffer, static_cast<int32_t>(size), &peer_, senderPort));
    }
    // Deletes the peer now; the owner is empty afterwards.
    void Delete() noexcept {
        if (handle_ != nullptr) api_->DeleteIpAddressUdpServer(handle_, &peer_);
        handle_ = nullptr;
    }

private:
    friend class UdpServer;
    PeerRegistration(const XoDvNetApi* api, ClientHandle handle, const UdpPeer& peer) noexcept
        : api_(api), handle_(handle), peer_(peer) {}
    const XoDvNetApi* api_ = nullptr;
    ClientHandle handle_ = nullptr;
    UdpPeer peer_{};
};

// A session of the process-wide UDP server: opened by Client::OpenUdpServer,
// closed (XoDvNet_CloseUdpServer) when the owner ends. The server closes only
// once its peer table is empty, so registrations end first.
class UdpServer {
public:
    UdpServer() noexcept = default;
    ~UdpServer() { Close(); }
    UdpServer(UdpServer&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)), port_(other.port_) {}
    UdpServer& operator=(UdpServer&& other) noexcept {
        if (this != &other) {
            Close();
            api_ = other.api_;
            handle_ = std::exchange(other.handle_, nullptr);
            port_ = other.port_;
        }
        return *this;
    }
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    explicit operator bool() const noexcept { return handle_ != nullptr; }
    // The port in use.
    uint16_t port() const noexcept { return port_; }

    // Registers `peer`; the library reports no result (a full table, or a
    // node name that does not resolve, shows in the trace). Empty when this
    // session is, or when PeerByAddress/PeerByNode could not hold the text.
    PeerRegistration Add(const UdpPeer& peer) noexcept {
        if (handle_ == nullptr || (peer.ip[0] == '\0' && peer.node[0] == '\0')) return {};
        api_->AddIpAddressUdpServer(handle_, &peer);
        return PeerRegistration(api_, handle_, peer);
    }
    // One datagram from the server's socket to `address`:`port`.
    TransferResult Write(const void* data, std::size_t length, const char* address,
                         uint16_t port) noexcept {
        if (handle_ == nullptr || !detail::FitsCount(length)) return {Transfer::Error, 0};
        return detail::CountResult(
            api_->WriteUdpServer(handle_, data, static_cast<int32_t>(length), address, port));
    }
    TransferResult Write(std::string_view data, const char* address, uint16_t port) noexcept {
        return Write(data.data(), data.size(), address, port);
    }
    // Closes now (if no peer is left); the owner is empty afterwards.
    void Close() noexcept {
        if (handle_ != nullptr) api_->CloseUdpServer(handle_);
        handle_ = nullptr;
    }

private:
    friend class Client;
    UdpServer(const XoDvNetApi* api, ClientHandle handle, uint16_t port) noexcept
        : api_(api), handle_(handle), port_(port) {}
    const XoDvNetApi* api_ = nullptr;
    ClientHandle handle_ = nullptr;
    uint16_t port_ = 0;
};

inline DeviceChannel Client::OpenDevice(int32_t port, const char* address,
                                        int32_t readSize) noexcept {
    if (handle_ == nullptr || api_->OpenDevice(handle_, port, address, readSize) != XODVNT_OK) {
        return {};
    }
    return DeviceChannel(api_, handle_);
}

inline UdpServer Client::OpenUdpServer(uint16_t port) noexcept {
    if (handle_ == nullptr || api_->OpenUdpServer(handle_, &port) != XODVNT_OK) return {};
    return UdpServer(api_, handle_, port);
}

}  // namespace xodvnt

#endif  // XODVNT_HPP
