// What every benchmark program shares: samples with their median and
// spread, the lock cycle every trace message of the library pays (a row's
// bound is the raw loop with those cycles done inline, where the library
// does them), and the
// one result-line format scripts/bench.sh collects:
//   BENCH<TAB>row<TAB>unit<TAB>raw<TAB>ours<TAB>bound<TAB>spread %[<TAB>ratio]
// A row measured in interleaved blocks (interleaved_blocks.h) gives the
// median of its blocks' ratios, and the spread is theirs; without it the
// ratio is taken from ours and the bound.
#pragma once

#include <string>
#include <vector>

namespace xobench {

// A figure that does not apply to a row.
constexpr double kNone = -1.0;

struct Samples {
    std::vector<double> values;
    void Add(double value) { values.push_back(value); }
    double Percentile(double p) const;  // nearest rank; kNone when empty
    double Median() const { return Percentile(0.5); }
    // (p90 - p10) / median * 100; kNone when empty.
    double SpreadPercent() const;
};

// A named lock held as the library holds its own (CreateMutexA owned, a wait
// only when another holder made it first; ReleaseMutex and CloseHandle when
// it ends), on a name of the benchmark's own. A bound does the library's
// required work inline: one HeldLock for each trace message, and for each
// UDP operation one held for the operation's whole body.
class HeldLock {
public:
    explicit HeldLock(const char* name = kTraceLockName);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return mutex_ != nullptr; }

    static constexpr const char* kTraceLockName = "__=XoBenchCycle_Mutex_NAME=_";
    static constexpr const char* kUdpLockName = "__=XoBenchUdpServer_Mutex_NAME=_";

private:
    void* mutex_ = nullptr;
};

// `count` trace messages' lock cycles, one after another.
void LockCycles(int count);

// Median microseconds of one lock cycle when nobody else holds the mutex.
double MutexCycleMicros(int cycles);

// One BENCH line on standard output (kNone prints "-"; a ratio of kNone is
// left out).
void PrintRow(const std::string& row, const std::string& unit, double raw, double ours,
              double bound, double spreadPercent, double ratio = kNone);

// True when the program was started with --smoke: a short run that only
// shows that it works.
bool SmokeRun(int argc, char** argv);

}  // namespace xobench
