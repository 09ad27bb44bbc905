#include "interleaved_blocks.h"

namespace xobench {
namespace {

RowBlocks Run(int blocks, const BlockSide& raw, const BlockSide& ours,
              const std::function<double()>* cycle) {
    RowBlocks row;
    for (int b = 0; b < blocks + 1; ++b) {  // the first round warms up
        const BlockFigure rawBlock = raw();
        const BlockFigure ourBlock = ours();
        const double cycleMicros = cycle != nullptr ? (*cycle)() : 0.0;
        if (rawBlock.micros < 0 || ourBlock.micros <= 0 || cycleMicros < 0) {
            row.ok = false;
            return row;
        }
        if (b == 0) continue;
        const double bound = rawBlock.micros + rawBlock.messages * cycleMicros;
        row.raw.Add(rawBlock.micros);
        row.ours.Add(ourBlock.micros);
        row.cycle.Add(cycleMicros);
        row.bound.Add(bound);
        row.ratio.Add(bound / ourBlock.micros);
    }
    return row;
}

}  // namespace

RowBlocks RunInterleaved(int blocks, const BlockSide& raw, const BlockSide& ours,
                         const std::function<double()>& cycle) {
    return Run(blocks, raw, ours, &cycle);
}

RowBlocks RunInterleavedAgainstRaw(int blocks, const BlockSide& raw, const BlockSide& ours) {
    return Run(blocks, raw, ours, nullptr);
}

void PrintBlockRow(const std::string& row, const std::string& unit, const RowBlocks& blocks,
                   const std::function<double(double micros)>& figure, bool showRaw) {
    auto median = [&](const Samples& s) {
        const double m = s.Median();
        return m > 0 ? figure(m) : kNone;
    };
    PrintRow(row, unit, showRaw ? median(blocks.raw) : kNone, median(blocks.ours),
             median(blocks.bound), blocks.ratio.SpreadPercent(), blocks.ratio.Median());
}

}  // namespace xobench
