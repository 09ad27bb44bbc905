// XoDvNet_New followed by XoDvNet_Delete while the host keeps another client
// object open (as a host does: Windows Sockets stays started, and a loaded
// DeZaZURA.dll only gains a reference), with DeZaZURA.dll beside XODVNT.dll
// (host folder "client-new") and without it (host folder "bare"). Each object
// looks for the SNMP library again, so without it every New pays the whole
// search that fails. The raw side makes the same calls by
// hand: Windows Sockets 1.1 started and cleaned up; with the library, its
// load from beside XODVNT.dll, the seven entry points, two contexts opened
// and closed, the free; without it, the look beside XODVNT.dll and the safe
// search by name. The bound adds the one message a New without the library
// writes, its lock cycle done inline. Raw, the bound and ours run in
// interleaved blocks (interleaved_blocks.h).
//   client_new_bench [--smoke]
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_report.h"
#include "dezazura.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "snmp_entry_points.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSnmpLibrary[] = "DeZaZURA.dll";

// Median microseconds of `count` calls of `call`; -1 when one failed.
template <typename Fn>
double BlockMicros(int count, Fn call) {
    xobench::Samples samples;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!call()) return -1;
        samples.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return samples.Median();
}

class WinsockStarted {
public:
    WinsockStarted() { started_ = ::WSAStartup(MAKEWORD(1, 1), &data_) == 0; }
    ~WinsockStarted() {
        if (started_) ::WSACleanup();
    }
    WinsockStarted(const WinsockStarted&) = delete;
    WinsockStarted& operator=(const WinsockStarted&) = delete;

private:
    WSADATA data_;
    bool started_ = false;
};

// What a client object does with the SNMP library beside XODVNT.dll.
bool RawWithLibrary(const std::string& folder) {
    const WinsockStarted winsock;
    const std::string path = folder + kSnmpLibrary;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const xodvnt::UniqueModule module(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    xodvnt::SnmpEntryPoints dz;
    if (!module || xodvnt::ResolveSnmpEntryPoints(module.get(), dz) != nullptr) return false;
    SnmpContext set = 0, get = 0;
    dz.Init(XO_SNMP_COMMUNITY, DZ_MODE_SET, 2, 200, &set);
    dz.Init(XO_SNMP_COMMUNITY, DZ_MODE_GET, 2, 200, &get);
    if (get != 0) dz.Quit(get);
    if (set != 0) dz.Quit(set);
    return true;
}

// What it does when the library is nowhere: the look beside XODVNT.dll, then
// the safe search, which fails.
bool RawWithoutLibrary(const std::string& folder, bool withMessage) {
    const WinsockStarted winsock;
    const std::string path = folder + kSnmpLibrary;
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const xodvnt::UniqueModule module(::LoadLibraryExA(kSnmpLibrary, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
    if (withMessage) xobench::LockCycles(1);  // "----- LoadLibrary[DeZaZURA.dll] Error[126] ----"
    return !module;
}

bool NewAndDelete(const xotest::HostLibrary& lib) {
    ClientHandle client = nullptr;
    if (lib->New(&client) != 1 || client == nullptr) return false;
    lib->Delete(client);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = xobench::SmokeRun(argc, argv);
    const int blocks = smoke ? 1 : 7;
    const int perBlock = smoke ? 5 : 40;
    int rc = 0;
    try {
        {
            const xotest::HostLibrary lib("client-new");
            const xotest::Client kept(lib);
            const std::string folder = xotest::HostFolder("client-new");
            const WinsockStarted rawKept;
            const xodvnt::UniqueModule rawKeptLibrary(::LoadLibraryExA(
                (folder + kSnmpLibrary).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
            auto raw = [&] { return BlockMicros(perBlock, [&] { return RawWithLibrary(folder); }); };
            const xobench::RowBlocks row = xobench::RunInterleavedAgainstRaw(
                blocks, raw, [&] { return BlockMicros(perBlock, [&] { return NewAndDelete(lib); }); });
            if (!row.ok) throw std::runtime_error("a block with DeZaZURA.dll failed");
            xobench::PrintBlockRow("client object New and Delete, another open, DeZaZURA.dll beside", "us/op", row,
                                   [](double micros) { return micros; });
        }
        {
            const xotest::HostLibrary lib("bare");
            const xotest::Client kept(lib);
            const std::string folder = xotest::HostFolder("bare");
            const WinsockStarted rawKept;
            const xobench::RowBlocks row = xobench::RunInterleaved(
                blocks, [&] { return BlockMicros(perBlock, [&] { return RawWithoutLibrary(folder, false); }); },
                [&] { return BlockMicros(perBlock, [&] { return RawWithoutLibrary(folder, true); }); },
                [&] { return BlockMicros(perBlock, [&] { return NewAndDelete(lib); }); });
            if (!row.ok) throw std::runtime_error("a block without DeZaZURA.dll failed");
            xobench::PrintBlockRow("client object New and Delete, another open, no DeZaZURA.dll", "us/op", row,
                                   [](double micros) { return micros; });
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client_new_bench: %s\n", e.what());
        rc = 1;
    }
    return rc;
}
