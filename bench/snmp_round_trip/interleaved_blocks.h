// A small runner of interleaved blocks (ABAB...): the ways being compared
// take turns within one run, so that a change in the machine's load falls
// on all of them alike, and each ratio is taken block by block.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench_report.h"

namespace xobench {

struct BlockWay {
    std::string name;
    std::function<bool()> roundTrip;  // false: not answered (counted, not timed)
};

struct BlockResults {
    std::vector<Samples> micros;                    // per way: every answered round trip
    std::vector<std::vector<double>> blockMedians;  // per way, per block: kNone when none was answered
    std::vector<int> unanswered;                    // per way
    std::vector<double> cycleMicros;                // per block: one named-mutex cycle
};

// One warm-up block, then `blocks` blocks in which each way makes `perBlock`
// round trips in turn, followed by a measure of the named-mutex cycle.
BlockResults RunInterleavedBlocks(const std::vector<BlockWay>& ways, int blocks, int perBlock);

// The block-by-block ratio of two figures (rates: larger is better), for
// the blocks where both apply.
Samples BlockRatios(const std::vector<double>& numerators, const std::vector<double>& denominators);

}  // namespace xobench
