#!/usr/bin/env python3
"""Draws the ratios of one benchmark run as one self-contained SVG chart:
per row of the table, one bar per architecture (the median ratio of ours to
the bound: 1 or more means the library does no more than its required
work), a whisker over the row's spread (p10 to p90 of the block ratios,
drawn as the ratio -/+ half the spread), and the 0.95 goal as a line.
Rows without a ratio (sizes, references) are left out.

  ratio_chart.py OUT.svg results.csv [results.csv ...]

Each results.csv is scripts/bench.sh's (arch,row,unit,raw,ours,bound,ratio,
spread_pct), one per architecture; bars follow the order the CSVs are
given. Exit codes: 0 written, 2 bad arguments or a file that is not such a
table (nothing written).
"""
import csv
import math
import os
import sys
from xml.sax.saxutils import escape

GOAL = 0.95
COLUMNS = ["arch", "row", "unit", "raw", "ours", "bound", "ratio", "spread_pct"]
COLOURS = ["#3366aa", "#dd8833", "#44aa66", "#aa4488"]
LABEL_WIDTH = 430
PLOT_WIDTH = 470
BAR = 12
GAP = 10
TOP = 64
LARGEST_SCALE = 2.0  # a ratio beyond it is drawn to the edge, its figure still shown


class TableError(Exception):
    pass


def number(text, what, where):
    if text == "-":
        return None
    try:
        value = float(text)
    except ValueError:
        raise TableError(f"{where}: {what} [{text}] is not a number")
    if not math.isfinite(value) or value < 0:
        raise TableError(f"{where}: {what} [{text}] is not a figure")
    return value


def read_table(path):
    """[(arch, row, ratio, spread or None)] of the rows that have a ratio."""
    rows = []
    try:
        with open(path, newline="", encoding="utf-8") as f:
            reader = csv.reader(f)
            header = next(reader, None)
            if header != COLUMNS:
                raise TableError(f"{path}: the first line is not {','.join(COLUMNS)}")
            for number_of_line, fields in enumerate(reader, start=2):
                where = f"{path}:{number_of_line}"
                if len(fields) != len(COLUMNS):
                    raise TableError(f"{where}: {len(fields)} fields, not {len(COLUMNS)}")
                ratio = number(fields[6], "the ratio", where)
                spread = number(fields[7], "the spread", where)
                if ratio is not None:
                    rows.append((fields[0], fields[1], ratio, spread))
    except OSError as error:
        raise TableError(f"{path}: {error.strerror}")
    except UnicodeDecodeError:
        raise TableError(f"{path}: not UTF-8 text")
    return rows


def draw(entries):
    archs = []
    names = []
    figures = {}
    for arch, row, ratio, spread in entries:
        if arch not in archs:
            archs.append(arch)
        if row not in names:
            names.append(row)
        figures[(arch, row)] = (ratio, spread)
    highest = max([1.2] + [r * (1 + (s or 0) / 200) for r, s in figures.values()])
    scale = min(LARGEST_SCALE, math.ceil(highest * 10) / 10)
    group = len(archs) * BAR + GAP
    height = TOP + len(names) * group + 40
    width = LABEL_WIDTH + PLOT_WIDTH + 110

    def x(value):  # a whisker wider than its ratio stops at 0
        return LABEL_WIDTH + PLOT_WIDTH * min(max(value, 0.0), scale) / scale

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="11">',
           "<title>Benchmark ratios: ours against the bound (1 or more: no more than the required work)</title>",
           f'<rect width="{width}" height="{height}" fill="white"/>',
           '<text x="10" y="20" font-size="14">Ours against the bound, per row (median of the blocks; '
           'whisker: the spread)</text>']
    for i, arch in enumerate(archs):
        colour = COLOURS[i % len(COLOURS)]
        out.append(f'<rect x="{10 + i * 90}" y="32" width="12" height="12" fill="{colour}"/>'
                   f'<text x="{26 + i * 90}" y="42">{escape(arch)}</text>')
    bottom = TOP + len(names) * group
    step = 0.1 if scale <= 1.5 else 0.25
    tick = 0.0
    while tick <= scale + 1e-9:
        out.append(f'<line x1="{x(tick):.1f}" y1="{TOP - 6}" x2="{x(tick):.1f}" y2="{bottom}" stroke="#dddddd"/>'
                   f'<text x="{x(tick):.1f}" y="{bottom + 14}" text-anchor="middle">{tick:.2f}</text>')
        tick += step
    out.append(f'<line x1="{x(1.0):.1f}" y1="{TOP - 6}" x2="{x(1.0):.1f}" y2="{bottom}" stroke="#888888"/>')
    out.append(f'<line class="goal" x1="{x(GOAL):.1f}" y1="{TOP - 12}" x2="{x(GOAL):.1f}" y2="{bottom}" '
               f'stroke="#cc2222" stroke-width="1.5" stroke-dasharray="5,3"/>'
               f'<text x="{x(GOAL):.1f}" y="{TOP - 16}" text-anchor="middle" fill="#cc2222">{GOAL:.2f}</text>')
    for n, name in enumerate(names):
        y0 = TOP + n * group
        out.append(f'<text x="{LABEL_WIDTH - 8}" y="{y0 + len(archs) * BAR / 2 + 4:.1f}" '
                   f'text-anchor="end">{escape(name)}</text>')
        for i, arch in enumerate(archs):
            if (arch, name) not in figures:
                continue
            ratio, spread = figures[(arch, name)]
            y = y0 + i * BAR
            colour = COLOURS[i % len(COLOURS)]
            shown = f"{ratio:.2f}" + (f" ±{spread / 2:.0f}%" if spread is not None else "")
            out.append(f'<rect class="bar" data-arch="{escape(arch)}" data-ratio="{ratio:.3f}" '
                       f'x="{LABEL_WIDTH}" y="{y + 1}" width="{x(ratio) - LABEL_WIDTH:.1f}" '
                       f'height="{BAR - 2}" fill="{colour}"><title>{escape(arch)} {escape(name)}: '
                       f'{escape(shown)}</title></rect>')
            if spread is not None and spread > 0:
                low, high = ratio * (1 - spread / 200), ratio * (1 + spread / 200)
                middle = y + BAR / 2
                out.append(f'<path class="spread" d="M{x(low):.1f},{middle - 3:.1f}v6M{x(low):.1f},{middle:.1f}'
                           f'H{x(high):.1f}M{x(high):.1f},{middle - 3:.1f}v6" stroke="black" fill="none"/>')
            out.append(f'<text x="{LABEL_WIDTH + PLOT_WIDTH + 6}" y="{y + BAR - 2}" fill="{colour}">'
                       f'{escape(shown)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 3:
        print("usage: ratio_chart.py OUT.svg results.csv [results.csv ...]", file=sys.stderr)
        return 2
    entries = []
    try:
        for path in argv[2:]:
            entries += read_table(path)
    except TableError as error:
        print(f"ratio_chart: {error}", file=sys.stderr)
        return 2
    if not entries:
        print("ratio_chart: no row with a ratio in " + " ".join(argv[2:]), file=sys.stderr)
        return 2
    # Written beside the target and moved into place when whole.
    target = argv[1]
    partial = target + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as f:
            f.write(draw(entries))
        os.replace(partial, target)
    except OSError as error:
        print(f"ratio_chart: {target}: {error.strerror}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
