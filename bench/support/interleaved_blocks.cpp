/*
 * Times the sides of a comparison in turn, round by round, and turns the results into a printed
 * row. RunRounds drives both runners: Run keeps one figure per side and block and stops at a
 * failure, while RunInterleavedBlocks times single calls and carries on past unanswered ones. Both
 * discard round 0. Ratios are formed within a block before a median is taken, so a change in
 * machine speed between blocks largely cancels out.
 */
#include "interleaved_blocks.h"

#include <chrono>

namespace xobench {
namespace {

// The one loop of every runner: 1 + `blocks` rounds, in each of which every
// side runs its block in turn (`run(side, warmUp)`); the first round warms
// up. Stops as soon as `run` returns false, and says so.
bool RunRounds(int blocks, std::size_t sides, const std::function<bool(std::size_t, bool)>& run) {
    for (int b = 0; b < blocks + 1; ++b) {
        for (std::size_t side = 0; side < sides; ++side) {
            if (!run(side, b == 0)) return false;
        }
    }
    return true;
}

// `bound` null: the raw side is the bound.
RowBlocks Run(int blocks, const BlockSide& raw, const BlockSide* bound, const BlockSide& ours) {
    // This order is the running order: the bound may reuse raw's time from the same round, and
    // ours comes last so that all three times are there to check.
    enum Side : std::size_t { kRaw, kBound, kOurs, kSides };
    RowBlocks row;
    double micros[kSides] = {};
    row.ok = RunRounds(blocks, kSides, [&](std::size_t side, bool warmUp) {
        if (side == kRaw) {
            micros[kRaw] = raw();
            return true;
        }
        if (side == kBound) {
            micros[kBound] = bound != nullptr ? (*bound)() : micros[kRaw];
            return true;
        }
        micros[kOurs] = ours();
        // Ours is the divisor below, so zero fails for it alone; a failed warm-up round ends the
        // run too.
        if (micros[kRaw] < 0 || micros[kBound] < 0 || micros[kOurs] <= 0) return false;
        if (!warmUp) {
            row.raw.Add(micros[kRaw]);
            row.ours.Add(micros[kOurs]);
            row.bound.Add(micros[kBound]);
            row.ratio.Add(micros[kBound] / micros[kOurs]);
        }
        return true;
    });
    return row;
}

}  // namespace

RowBlocks RunInterleaved(int blocks, const BlockSide& raw, const BlockSide& bound, const BlockSide& ours) {
    return Run(blocks, raw, &bound, ours);
}

RowBlocks RunInterleavedAgainstRaw(int blocks, const BlockSide& raw, const BlockSide& ours) {
    return Run(blocks, raw, nullptr, ours);
}

BlockResults RunInterleavedBlocks(const std::vector<BlockWay>& ways, int blocks, int perBlock) {
    using Clock = std::chrono::steady_clock;
    BlockResults results;
    results.micros.resize(ways.size());
    results.blockMedians.resize(ways.size());
    results.unanswered.assign(ways.size(), 0);
    RunRounds(blocks, ways.size(), [&](std::size_t w, bool warmUp) {
        Samples samples;
        for (int i = 0; i < perBlock; ++i) {
            const auto start = Clock::now();
            const bool answered = ways[w].roundTrip();
            const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            if (warmUp) continue;
            if (!answered) {
                ++results.unanswered[w];
                continue;
            }
            samples.Add(micros);
            results.micros[w].Add(micros);
        }
        // kNone holds the place of a block without answers, so index b stays the same block for
        // every way and BlockRatios can pair by it.
        if (!warmUp) results.blockMedians[w].push_back(samples.values.empty() ? kNone : samples.Median());
        return true;  // an unanswered set is counted, and the rounds go on
    });
    return results;
}

Samples BlockRatios(const std::vector<double>& numerators, const std::vector<double>& denominators) {
    Samples ratios;
    for (std::size_t b = 0; b < numerators.size() && b < denominators.size(); ++b) {
        // Figures {100, -1} over {50, 40} give the single ratio 2.
        if (numerators[b] > 0 && denominators[b] > 0) ratios.Add(numerators[b] / denominators[b]);
    }
    return ratios;
}

void PrintBlockRow(const std::string& row, const std::string& unit, const RowBlocks& blocks,
                   const std::function<double(double micros)>& figure, bool showRaw) {
    // The conversion is applied to the median, and only to one above zero, since a rate such as
    // 1e6 / micros (20 us gives 50000) divides by it.
    auto median = [&](const Samples& s) {
        const double m = s.Median();
        return m > 0 ? figure(m) : kNone;
    };
    PrintRow(row, unit, showRaw ? median(blocks.raw) : kNone, median(blocks.ours),
             median(blocks.bound), blocks.ratio.SpreadPercent(), blocks.ratio.Median());
}

}  // namespace xobench
