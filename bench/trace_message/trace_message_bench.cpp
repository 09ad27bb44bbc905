// One trace message through XODVNT.dll's exports: XoDvNet_CloseDevice on a
// channel that was never opened writes exactly one ("XoDvNet::
// CloseXoNetDevice"). Measured with the trace channel closed (no XoDbgOut.dll),
// bound but silent (the real XoDbgOut.dll with XODBGOUT_OFF) and writing to a
// file. Each row runs its raw side, (where raw is not the whole work) the
// bound, and ours in interleaved blocks (interleaved_blocks.h). The raw
// sides are the required work done by hand: with the channel closed, the
// trace lock's cycle; bound but silent, that cycle around a TraceWrite call
// into the real XoDbgOut.dll loaded by hand; writing to a file, one line
// appended with the log's own lock taken, and as the bound that append
// inside one trace lock cycle.
//   trace_message_bench [--smoke]
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdarg>
#include <functional>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_report.h"
#include "entry_points.h"
#include "host_library.h"
#include "interleaved_blocks.h"
#include "xodbgout.h"
#include "unique_resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A log line's append done by hand: the log's lock held around one WriteFile
// of a line as long as the library's.
class RawLog {
public:
    explicit RawLog(const std::string& path)
        : file_(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
          lock_(::CreateMutexA(nullptr, FALSE, "XoBenchRawLogLock")) {}
    bool Ready() const { return file_ && lock_; }
    void Line() {
        static const std::string line =
            "2026-12-23 19:00:00.000 [0000/0000] DVNET CALL NET: XoDvNet:: CloseXoNetDevice\r\n";
        ::WaitForSingleObject(lock_.get(), 2000);
        DWORD written = 0;
        ::WriteFile(file_.get(), line.data(), DWORD(line.size()), &written, nullptr);
        ::ReleaseMutex(lock_.get());
    }

private:
    xodvnt::UniqueFileHandle file_;
    xodvnt::UniqueHandle lock_;  // closed before the file
};

// The trace lock's cycle done by hand around one TraceWrite into the real
// XoDbgOut.dll, as the library's bound-but-silent channel makes it.
class HandTrace {
public:
    HandTrace() {
        module_.reset(::LoadLibraryExA((xotest::HostFolder("real-dbgout") + "XoDbgOut.dll").c_str(), nullptr,
                                       LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!module_) throw std::runtime_error("cannot load the real XoDbgOut.dll");
        const xodvnt::EntryPoint entries[] = {
            {"DebugOpen", &open_}, {"DebugClose", &close_}, {"TraceWrite", &write_}};
        if (xodvnt::ResolveEntryPoints(module_.get(), entries) != nullptr || open_(kModule) == 0) {
            throw std::runtime_error("the real XoDbgOut.dll does not open");
        }
    }
    ~HandTrace() { close_(kModule); }
    void Message() { Write(XO_TRACE_CALL | XO_TRACE_NET, "XoDvNet:: CloseXoNetDevice\n"); }

private:
    static constexpr char kModule[] = "BENCHRAW";
    void Write(uint32_t word, const char* format, ...) {
        const xodvnt::UniqueHandle mutex(::CreateMutexA(nullptr, TRUE, "__=XoBenchHandTrace_Mutex_NAME=_"));
        if (::GetLastError() == ERROR_ALREADY_EXISTS) ::WaitForSingleObject(mutex.get(), 3000);
        va_list args;
        va_start(args, format);
        write_(kModule, word, format, args);
        va_end(args);
        ::ReleaseMutex(mutex.get());
    }
    xodvnt::UniqueModule module_;
    DebugOpenFn open_ = nullptr;
    DebugCloseFn close_ = nullptr;
    TraceWriteFn write_ = nullptr;
};

// Median microseconds of `perBlock` calls of `call`.
template <typename Fn>
double BlockMicros(int perBlock, Fn call) {
    Samples samples;
    for (int i = 0; i < perBlock; ++i) {
        const auto start = Clock::now();
        call();
        samples.Add(Micros(Clock::now() - start));
    }
    return samples.Median();
}

double Identity(double micros) { return micros; }

constexpr int kBlocks = 10;

// One-message calls through the library loaded from `variant` (its own
// client object), against `raw` done by hand; with `inlineCycle`, the bound
// is `raw` inside one trace lock cycle, otherwise raw is the whole required
// work.
xobench::RowBlocks OneMessageCalls(const std::string& variant, int calls, const std::function<void()>& raw,
                                   bool inlineCycle) {
    const int perBlock = calls / kBlocks;
    xotest::HostLibrary lib(variant);
    ClientHandle client = nullptr;
    lib->New(&client);
    const xobench::BlockSide rawSide = [&] { return BlockMicros(perBlock, raw); };
    const xobench::BlockSide boundSide = [&] {
        return BlockMicros(perBlock, [&] {
            const xobench::HeldLock trace;
            raw();
        });
    };
    const xobench::BlockSide ourSide = [&] { return BlockMicros(perBlock, [&] { lib->CloseDevice(client); }); };
    const xobench::RowBlocks row = inlineCycle ? xobench::RunInterleaved(kBlocks, rawSide, boundSide, ourSide)
                                               : xobench::RunInterleavedAgainstRaw(kBlocks, rawSide, ourSide);
    lib->Delete(client);
    return row;
}

std::string TempFile(const char* name) {
    char folder[MAX_PATH];
    ::GetTempPathA(sizeof(folder), folder);
    return std::string(folder) + name;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = xobench::SmokeRun(argc, argv) ? 200 : 5000;
    try {
        std::printf("named-mutex cycle: %.1f us (median)\n", xobench::MutexCycleMicros(calls / 10));

        const xobench::RowBlocks closed =
            OneMessageCalls("bare", calls, [] { xobench::LockCycles(1); }, false);
        xobench::PrintBlockRow("trace message, channel closed", "us/op", closed, Identity);

        ::SetEnvironmentVariableA("XODBGOUT_DEBUGGER", "0");
        ::SetEnvironmentVariableA("XODBGOUT_OFF", "1");
        {
            HandTrace hand;
            const xobench::RowBlocks silent =
                OneMessageCalls("real-dbgout", calls, [&] { hand.Message(); }, false);
            xobench::PrintBlockRow("trace message, bound but silent (XODBGOUT_OFF)", "us/op", silent, Identity);
        }

        ::SetEnvironmentVariableA("XODBGOUT_OFF", nullptr);
        const std::string logPath = TempFile("xodvnt-bench-trace.log");
        const std::string rawPath = TempFile("xodvnt-bench-raw.log");
        ::DeleteFileA(logPath.c_str());
        ::DeleteFileA(rawPath.c_str());
        ::SetEnvironmentVariableA("XODBGOUT_FILE", logPath.c_str());
        xobench::RowBlocks file;
        {
            RawLog raw(rawPath);
            if (!raw.Ready()) throw std::runtime_error("cannot open " + rawPath);
            file = OneMessageCalls("real-dbgout", calls, [&] { raw.Line(); }, true);
        }
        ::SetEnvironmentVariableA("XODBGOUT_FILE", nullptr);
        // The row means something only if the messages reached the file.
        WIN32_FILE_ATTRIBUTE_DATA written{};
        if (!::GetFileAttributesExA(logPath.c_str(), GetFileExInfoStandard, &written) ||
            (written.nFileSizeLow == 0 && written.nFileSizeHigh == 0)) {
            throw std::runtime_error("XoDbgOut.dll wrote nothing to " + logPath);
        }
        ::DeleteFileA(logPath.c_str());
        ::DeleteFileA(rawPath.c_str());
        xobench::PrintBlockRow("trace message, writing to a file", "us/op", file, Identity);
        if (!closed.ok || !file.ok) throw std::runtime_error("a block failed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trace_message_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
