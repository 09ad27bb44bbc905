/*
 * Reduces timings to a median and a spread, times a named-mutex cycle, and prints results as
 * tab-separated rows. Negative values mean that no figure applies: the statistics return kNone,
 * Figure turns it into a dash, and PrintRow leaves out a negative ratio.
 */
#include "bench_report.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "unique_resource.h"

namespace xobench {

double Samples::Percentile(double p) const {
    if (values.empty()) return kNone;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Ten values give index 9 for 0.9, 5 for the median (the upper middle one) and 1 for 0.1; the
    // cap keeps p = 1 inside the vector.
    const size_t rank = std::min(sorted.size() - 1, static_cast<size_t>(p * double(sorted.size())));
    return sorted[rank];
}

double Samples::SpreadPercent() const {
    const double median = Median();
    // An empty set arrives here as a median of kNone, so one test covers it and a division by
    // zero.
    if (median <= 0) return kNone;
    return (Percentile(0.9) - Percentile(0.1)) / median * 100.0;
}

HeldLock::HeldLock(const char* name) {
    const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name);
    if (mutex == nullptr) return;
    // An existing mutex ignores the request for initial ownership, so it must be waited for; an
    // abandoned one is owned too.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD waited = ::WaitForSingleObject(mutex, 60000);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            ::CloseHandle(mutex);
            return;
        }
    }
    mutex_ = mutex;
}

HeldLock::~HeldLock() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

void LockCycles(int count) {
    for (int i = 0; i < count; ++i) {
        const HeldLock lock;
    }
}

double MutexCycleMicros(int cycles) {
    using Clock = std::chrono::steady_clock;
    Samples samples;
    for (int i = 0; i < cycles; ++i) {
        const auto start = Clock::now();
        {
            const HeldLock lock;
            if (!lock.held()) return kNone;
        }  // the close is part of the cycle
        samples.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return samples.Median();
}

namespace {
std::string Figure(double value) {
    if (value < 0) return "-";
    char text[32];
    // 1234.5 prints in full, where %.3g would give 1.23e+03; 0.01234 prints as 0.0123.
    std::snprintf(text, sizeof(text), value >= 100 ? "%.1f" : "%.3g", value);
    return text;
}
}  // namespace

void PrintRow(const std::string& row, const std::string& unit, double raw, double ours,
              double bound, double spreadPercent, double ratio) {
    std::printf("BENCH\t%s\t%s\t%s\t%s\t%s\t%s", row.c_str(), unit.c_str(), Figure(raw).c_str(),
                Figure(ours).c_str(), Figure(bound).c_str(), Figure(spreadPercent).c_str());
    if (ratio >= 0) std::printf("\t%.3f", ratio);
    std::printf("\n");
    std::fflush(stdout);
}

bool SmokeRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    }
    return false;
}

}  // namespace xobench
