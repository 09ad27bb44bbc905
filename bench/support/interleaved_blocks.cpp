#include "interleaved_blocks.h"

namespace xobench {
namespace {

// `bound` null: the raw side is the bound.
RowBlocks Run(int blocks, const BlockSide& raw, const BlockSide* bound, const BlockSide& ours) {
    RowBlocks row;
    for (int b = 0; b < blocks + 1; ++b) {  // the first round warms up
        const double rawMicros = raw();
        const double boundMicros = bound != nullptr ? (*bound)() : rawMicros;
        const double ourMicros = ours();
        if (rawMicros < 0 || boundMicros < 0 || ourMicros <= 0) {
            row.ok = false;
            return row;
        }
        if (b == 0) continue;
        row.raw.Add(rawMicros);
        row.ours.Add(ourMicros);
        row.bound.Add(boundMicros);
        row.ratio.Add(boundMicros / ourMicros);
    }
    return row;
}

}  // namespace

RowBlocks RunInterleaved(int blocks, const BlockSide& raw, const BlockSide& bound, const BlockSide& ours) {
    return Run(blocks, raw, &bound, ours);
}

RowBlocks RunInterleavedAgainstRaw(int blocks, const BlockSide& raw, const BlockSide& ours) {
    return Run(blocks, raw, nullptr, ours);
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
