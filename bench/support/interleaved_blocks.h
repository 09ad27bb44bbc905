// Side-by-side timing: every side of a row (raw, the bound, ours) runs one
// block in turn, A B C A B C ..., within one run, so that a machine that
// slows down or speeds up moves all sides alike. The bound is a side of its
// own: the raw loop with the library's required work (its lock cycles) done
// inline, where the library does it, so that whatever that work does to the
// rest of the loop (a reader that takes the cycles gets fewer bytes per
// receive) is in the bound too. A row's ratio is taken per block (the
// block's bound against ours in the same block) and reported as the median
// of the blocks with its spread. Ways compared one round trip at a time
// take their turns by the same rounds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench_report.h"

namespace xobench {

// One block of one side: microseconds per operation over the block; a
// negative time is a failure.
using BlockSide = std::function<double()>;

// The blocks of one row, in block order, the warm-up round left out.
struct RowBlocks {
    Samples raw, ours, bound, ratio;
    bool ok = true;
};

// Runs 1 + `blocks` rounds of raw, bound and ours in turn; the first round
// warms up. Per block the ratio is bound / ours (above 1: ours beat the
// bound). Stops at the first failed block (ok false).
RowBlocks RunInterleaved(int blocks, const BlockSide& raw, const BlockSide& bound, const BlockSide& ours);

// A row whose raw side is the whole required work (the bound is raw).
RowBlocks RunInterleavedAgainstRaw(int blocks, const BlockSide& raw, const BlockSide& ours);

// Ways compared one round trip at a time (each SNMP set through one way):
// every round trip timed, one that went unanswered counted and not timed.
struct BlockWay {
    std::string name;
    std::function<bool()> roundTrip;  // false: not answered
};

struct BlockResults {
    std::vector<Samples> micros;                    // per way: every answered round trip
    std::vector<std::vector<double>> blockMedians;  // per way, per block: kNone when none was answered
    std::vector<int> unanswered;                    // per way
};

// Runs 1 + `blocks` rounds in which each way makes `perBlock` round trips
// in turn; the first round warms up.
BlockResults RunInterleavedBlocks(const std::vector<BlockWay>& ways, int blocks, int perBlock);

// The block-by-block ratio of two figures (rates: larger is better), for
// the blocks where both apply.
Samples BlockRatios(const std::vector<double>& numerators, const std::vector<double>& denominators);

// The row's BENCH line: raw, ours and the bound as medians over the blocks,
// each converted from microseconds per operation by `figure` (for a rate,
// ops or bytes per second), then the spread and the median of the blocks'
// ratios. A row without a raw side passes `showRaw` false.
void PrintBlockRow(const std::string& row, const std::string& unit, const RowBlocks& blocks,
                   const std::function<double(double micros)>& figure, bool showRaw = true);

}  // namespace xobench
