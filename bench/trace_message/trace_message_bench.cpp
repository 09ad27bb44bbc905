// One trace message through XODVNT.dll's exports: XoDvNet_CloseDevice on a
// channel that was never opened writes exactly one ("XoDvNet::
// CloseXoNetDevice"). Measured with the trace channel closed (no XoDbgOut.dll),
// bound but silent (the real XoDbgOut.dll with XODBGOUT_OFF) and writing to a
// file. The library's required work is one named-mutex cycle per message; a
// log file adds the append itself, measured raw as one line written with the
// log's own lock taken.
//   trace_message_bench [--smoke]
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_report.h"
#include "host_library.h"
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

struct Row {
    Samples raw, ours, bound;
};

// Blocks of one-message calls through the library loaded from `variant`,
// each followed by as many raw appends (when a log is given) and a
// measurement of the lock's cost: the bound of a block is raw + one cycle.
Row OneMessageCalls(const std::string& variant, int calls, RawLog* log) {
    constexpr int kBlocks = 10;
    const int perBlock = calls / kBlocks;
    xotest::HostLibrary lib(variant);
    ClientHandle client = nullptr;
    lib->New(&client);
    Row row;
    for (int b = 0; b < kBlocks + 1; ++b) {  // the first block warms up
        const bool warm = b == 0;
        Samples rawBlock;
        for (int i = 0; i < perBlock; ++i) {
            const auto start = Clock::now();
            lib->CloseDevice(client);
            if (!warm) row.ours.Add(Micros(Clock::now() - start));
        }
        for (int i = 0; log != nullptr && i < perBlock; ++i) {
            const auto start = Clock::now();
            log->Line();
            rawBlock.Add(Micros(Clock::now() - start));
        }
        const double cycle = xobench::MutexCycleMicros(perBlock);
        if (warm) continue;
        for (double v : rawBlock.values) row.raw.Add(v);
        row.bound.Add((log != nullptr ? rawBlock.Median() : 0.0) + cycle);
    }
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

        const Row closed = OneMessageCalls("bare", calls, nullptr);
        xobench::PrintRow("trace message, channel closed", "us/op", xobench::kNone, closed.ours.Median(),
                          closed.bound.Median(), closed.ours.SpreadPercent());

        ::SetEnvironmentVariableA("XODBGOUT_DEBUGGER", "0");
        ::SetEnvironmentVariableA("XODBGOUT_OFF", "1");
        const Row silent = OneMessageCalls("real-dbgout", calls, nullptr);
        xobench::PrintRow("trace message, bound but silent (XODBGOUT_OFF)", "us/op", xobench::kNone,
                          silent.ours.Median(), silent.bound.Median(), silent.ours.SpreadPercent());

        ::SetEnvironmentVariableA("XODBGOUT_OFF", nullptr);
        const std::string logPath = TempFile("xodvnt-bench-trace.log");
        const std::string rawPath = TempFile("xodvnt-bench-raw.log");
        ::DeleteFileA(logPath.c_str());
        ::DeleteFileA(rawPath.c_str());
        ::SetEnvironmentVariableA("XODBGOUT_FILE", logPath.c_str());
        Row file;
        {
            RawLog raw(rawPath);
            if (!raw.Ready()) throw std::runtime_error("cannot open " + rawPath);
            file = OneMessageCalls("real-dbgout", calls, &raw);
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
        xobench::PrintRow("trace message, writing to a file", "us/op", file.raw.Median(), file.ours.Median(),
                          file.bound.Median(), file.ours.SpreadPercent());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trace_message_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
