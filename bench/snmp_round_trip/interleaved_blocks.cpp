/*
 * Times several ways of making a round trip, block by block. Results are indexed by the way's
 * position in the input, and each measured block adds one median per way, so BlockRatios can pair
 * two ways' medians by block index.
 */
#include "interleaved_blocks.h"

#include <chrono>

namespace xobench {

BlockResults RunInterleavedBlocks(const std::vector<BlockWay>& ways, int blocks, int perBlock) {
    using Clock = std::chrono::steady_clock;
    BlockResults results;
    results.micros.resize(ways.size());
    results.blockMedians.resize(ways.size());
    results.unanswered.assign(ways.size(), 0);
    for (int block = -1; block < blocks; ++block) {  // block -1 warms up
        for (std::size_t w = 0; w < ways.size(); ++w) {
            Samples samples;
            for (int i = 0; i < perBlock; ++i) {
                const auto start = Clock::now();
                const bool answered = ways[w].roundTrip();
                const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                // Warm-up round trips run in full, but neither their times nor their failures are
                // recorded.
                if (block < 0) continue;
                if (!answered) {
                    ++results.unanswered[w];
                    continue;
                }
                samples.Add(micros);
                results.micros[w].Add(micros);
            }
            // A block without answers still takes its slot, or later medians would pair with the
            // wrong block.
            if (block >= 0) results.blockMedians[w].push_back(samples.values.empty() ? kNone : samples.Median());
        }
        const double cycle = MutexCycleMicros(50);
        if (block >= 0) results.cycleMicros.push_back(cycle);
    }
    return results;
}

Samples BlockRatios(const std::vector<double>& numerators, const std::vector<double>& denominators) {
    Samples ratios;
    for (std::size_t b = 0; b < numerators.size() && b < denominators.size(); ++b) {
        // With median times of 100 and 125 us the ratio is 0.8: the second way reaches 0.8 of the
        // first's rate.
        if (numerators[b] > 0 && denominators[b] > 0) ratios.Add(numerators[b] / denominators[b]);
    }
    return ratios;
}

}  // namespace xobench
