#!/usr/bin/env python3
"""The ratio chart on small made-up tables: a bar per row and architecture
in the order given, the spread's whisker, rows without a ratio left out,
the goal line where 0.95 falls, and bad tables refused with exit code 2 and
nothing written."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
CHART = os.path.join(HERE, "ratio_chart.py")
HEADER = "arch,row,unit,raw,ours,bound,ratio,spread_pct\n"
SVG = "{http://www.w3.org/2000/svg}"

WIN32 = HEADER + (
    'win32,"device bulk receive, 64 KiB reads",MB/s,575.0,155.3,160.1,0.97,20\n'
    'win32,"snmp set round trip, hand-encoded over raw Winsock, snmpd",ops/s,5423.0,-,-,-,39.9\n'
    'win32,"stripped size, XODVNT.dll",bytes,-,275485,-,-,-\n'
    'win32,"requests, one trace message",requests,0,3,3,1.00,-\n')
WIN64 = HEADER + (
    'win64,"device bulk receive, 64 KiB reads",MB/s,575.0,155.3,160.1,0.80,10\n'
    'win64,"requests, one trace message",requests,0,3,3,1.00,-\n')


class RatioChart(unittest.TestCase):
    def draw(self, *tables):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        folder = temporary.name
        paths = []
        for i, text in enumerate(tables):
            path = os.path.join(folder, f"results{i}.csv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(folder, "ratios.svg")
        run = subprocess.run([sys.executable, CHART, out] + paths, capture_output=True, text=True)
        return run, out

    def test_bars_whiskers_and_goal_of_both_architectures(self):
        run, out = self.draw(WIN32, WIN64)
        self.assertEqual(run.returncode, 0, run.stderr)
        root = ElementTree.parse(out).getroot()
        bars = [(r.get("data-arch"), r.find(SVG + "title").text)
                for r in root.iter(SVG + "rect") if r.get("class") == "bar"]
        self.assertEqual(bars, [
            ("win32", "win32 device bulk receive, 64 KiB reads: 0.97 ±10%"),
            ("win64", "win64 device bulk receive, 64 KiB reads: 0.80 ±5%"),
            ("win32", "win32 requests, one trace message: 1.00"),
            ("win64", "win64 requests, one trace message: 1.00")])
        # Rows without a ratio (a reference, a size) have no bar and no label.
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertNotIn("stripped size, XODVNT.dll", texts)
        self.assertIn("device bulk receive, 64 KiB reads", texts)
        # A whisker for each row with a spread: 0.97 -/+ 10 %, 0.80 -/+ 5 %.
        whiskers = [p.get("d") for p in root.iter(SVG + "path") if p.get("class") == "spread"]
        self.assertEqual(len(whiskers), 2)
        bar = [r for r in root.iter(SVG + "rect") if r.get("class") == "bar"][0]
        left, width = float(bar.get("x")), float(bar.get("width"))
        per_unit = width / 0.97
        ends = [float(v) for v in re.findall(r"[MH]([0-9.]+)", whiskers[0])]
        self.assertAlmostEqual(min(ends), left + 0.97 * 0.9 * per_unit, delta=0.2)
        self.assertAlmostEqual(max(ends), left + 0.97 * 1.1 * per_unit, delta=0.2)
        goal = [l for l in root.iter(SVG + "line") if l.get("class") == "goal"]
        self.assertEqual(len(goal), 1)
        self.assertAlmostEqual(float(goal[0].get("x1")), left + 0.95 * per_unit, delta=0.2)

    def test_a_spread_wider_than_its_ratio_stops_at_zero(self):
        run, out = self.draw(HEADER + 'win32,x,us/op,1,1,1,1.00,300\n')
        self.assertEqual(run.returncode, 0, run.stderr)
        root = ElementTree.parse(out).getroot()
        bar = [r for r in root.iter(SVG + "rect") if r.get("class") == "bar"][0]
        whisker = [p.get("d") for p in root.iter(SVG + "path") if p.get("class") == "spread"][0]
        ends = [float(v) for v in re.findall(r"[MH]([0-9.]+)", whisker)]
        self.assertAlmostEqual(min(ends), float(bar.get("x")), delta=0.01)

    def test_names_are_escaped(self):
        run, out = self.draw(HEADER + 'win32,"a <b> & c",us/op,1,1,1,1.00,5\n')
        self.assertEqual(run.returncode, 0, run.stderr)
        texts = [t.text for t in ElementTree.parse(out).getroot().iter(SVG + "text")]
        self.assertIn("a <b> & c", texts)

    def test_bad_tables_are_refused_and_nothing_is_written(self):
        cases = [
            ("not the table's header", "arch,row\nwin32,x\n", "the first line is not"),
            ("a field missing", HEADER + "win32,x,us/op,1,1,1,1.00\n", ":2: 7 fields, not 8"),
            ("a ratio that is not a number", HEADER + "win32,x,us/op,1,1,1,fast,5\n",
             ":2: the ratio [fast] is not a number"),
            ("a negative spread", HEADER + "win32,x,us/op,1,1,1,1.00,-3\n", ":2: the spread [-3] is not a figure"),
            ("no row with a ratio", HEADER + "win32,x,bytes,-,5,-,-,-\n", "no row with a ratio"),
            ("an empty file", "", "the first line is not"),
        ]
        for what, table, message in cases:
            with self.subTest(what):
                run, out = self.draw(table)
                self.assertEqual(run.returncode, 2)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(out + ".partial"))

    def test_a_missing_table_is_refused(self):
        run = subprocess.run([sys.executable, CHART, os.path.join(tempfile.gettempdir(), "x.svg"),
                              "/nonexistent/results.csv"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("/nonexistent/results.csv", run.stderr)


if __name__ == "__main__":
    unittest.main()
