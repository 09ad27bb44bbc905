// What every benchmark program shares: samples with their median and
// spread, the cost of one named-mutex cycle (what every trace message of the
// library pays, so a row's bound is raw + its messages x one cycle), and the
// one result-line format scripts/bench.sh collects:
//   BENCH<TAB>row<TAB>unit<TAB>raw<TAB>ours<TAB>bound<TAB>spread %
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

// Median microseconds of one CreateMutexA + WaitForSingleObject +
// ReleaseMutex + CloseHandle cycle on a name of the benchmark's own.
double MutexCycleMicros(int cycles);

// One BENCH line on standard output (kNone prints "-").
void PrintRow(const std::string& row, const std::string& unit, double raw, double ours,
              double bound, double spreadPercent);

// True when the program was started with --smoke: a short run that only
// shows that it works.
bool SmokeRun(int argc, char** argv);

}  // namespace xobench
