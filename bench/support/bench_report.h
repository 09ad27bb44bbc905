// What every benchmark program shares: samples with their median and
// spread, the cost of one lock cycle (what every trace message of the
// library pays, so a row's bound is raw + its messages x one cycle), and the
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

// Median microseconds of one lock cycle as the library's named lock makes
// it when nobody else holds the mutex (CreateMutexA owned, ReleaseMutex,
// CloseHandle), on a name of the benchmark's own.
double MutexCycleMicros(int cycles);

// One BENCH line on standard output (kNone prints "-"; a ratio of kNone is
// left out).
void PrintRow(const std::string& row, const std::string& unit, double raw, double ours,
              double bound, double spreadPercent, double ratio = kNone);

// True when the program was started with --smoke: a short run that only
// shows that it works.
bool SmokeRun(int argc, char** argv);

}  // namespace xobench
