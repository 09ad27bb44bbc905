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
#include <string>

#include "bench_report.h"
#include "host_library.h"

namespace {

using Clock = std::chrono::steady_clock;
using xobench::Samples;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Microseconds per message, one sample per call.
Samples OneMessageCalls(const std::string& variant, int calls) {
    xotest::HostLibrary lib(variant);
    ClientHandle client = nullptr;
    lib->New(&client);
    Samples samples;
    for (int i = 0; i < calls + calls / 10; ++i) {  // the first tenth warms up
        const auto start = Clock::now();
        lib->CloseDevice(client);
        if (i >= calls / 10) samples.Add(Micros(Clock::now() - start));
    }
    lib->Delete(client);
    return samples;
}

// The append a log needs for one line, done by hand: the log's lock held
// around one WriteFile of a line as long as the library's.
Samples RawFileLines(const std::string& path, int calls) {
    Samples samples;
    HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE lock = ::CreateMutexA(nullptr, FALSE, "XoBenchRawLogLock");
    if (file == INVALID_HANDLE_VALUE || lock == nullptr) return samples;
    const std::string line =
        "2026-12-23 19:00:00.000 [0000/0000] DVNET CALL NET: XoDvNet:: CloseXoNetDevice\r\n";
    for (int i = 0; i < calls + calls / 10; ++i) {
        const auto start = Clock::now();
        ::WaitForSingleObject(lock, 2000);
        DWORD written = 0;
        ::WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
        ::ReleaseMutex(lock);
        if (i >= calls / 10) samples.Add(Micros(Clock::now() - start));
    }
    ::CloseHandle(lock);
    ::CloseHandle(file);
    return samples;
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
        const double mutexMicros = xobench::MutexCycleMicros(calls);
        std::printf("named-mutex cycle: %.1f us (median)\n", mutexMicros);

        const Samples closed = OneMessageCalls("bare", calls);
        xobench::PrintRow("trace message, channel closed", "us/op", xobench::kNone, closed.Median(),
                          mutexMicros, closed.SpreadPercent());

        ::SetEnvironmentVariableA("XODBGOUT_DEBUGGER", "0");
        ::SetEnvironmentVariableA("XODBGOUT_OFF", "1");
        const Samples silent = OneMessageCalls("real-dbgout", calls);
        xobench::PrintRow("trace message, bound but silent (XODBGOUT_OFF)", "us/op", xobench::kNone,
                          silent.Median(), mutexMicros, silent.SpreadPercent());

        ::SetEnvironmentVariableA("XODBGOUT_OFF", nullptr);
        const std::string log = TempFile("xodvnt-bench-trace.log");
        const std::string rawLog = TempFile("xodvnt-bench-raw.log");
        ::DeleteFileA(log.c_str());
        ::DeleteFileA(rawLog.c_str());
        ::SetEnvironmentVariableA("XODBGOUT_FILE", log.c_str());
        const Samples file = OneMessageCalls("real-dbgout", calls);
        const Samples raw = RawFileLines(rawLog, calls);
        ::SetEnvironmentVariableA("XODBGOUT_FILE", nullptr);
        ::DeleteFileA(log.c_str());
        ::DeleteFileA(rawLog.c_str());
        xobench::PrintRow("trace message, writing to a file", "us/op", raw.Median(), file.Median(),
                          raw.Median() + mutexMicros, file.SpreadPercent());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trace_message_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
