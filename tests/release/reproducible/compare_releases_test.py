#!/usr/bin/env python3
"""compare_releases.py against pairs of small release folders, one fault each:
what it prints names the file, the first differing byte and, in an archive,
the entry and what differs in it.

    compare_releases_test.py <compare_releases.py> <work dir>
"""
import os
import shutil
import subprocess
import sys
import zipfile

script, work = sys.argv[1], sys.argv[2]
failures = 0


def write_zip(path, entries):
    """entries: (name, data, date_time, mode)"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, when, mode in entries:
            info = zipfile.ZipInfo(name, when)
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


JAN = (2026, 1, 2, 3, 4, 6)
DLL = ("x/bin/a.dll", b"MZ" + bytes(200), JAN, 0o100755)
DOC = ("x/share/README.md", b"# read me\n", JAN, 0o100644)


def release(folder, entries=(DLL, DOC), sums=b"0123456789abcdef  x.zip\n", extra=None):
    os.makedirs(folder)
    write_zip(os.path.join(folder, "x.zip"), entries)
    with open(os.path.join(folder, "SHA256SUMS"), "wb") as f:
        f.write(sums)
    if extra:
        with open(os.path.join(folder, extra), "wb") as f:
            f.write(b"more")


def check(name, expect_code, expect_lines, second_args):
    global failures
    base = os.path.join(work, name.replace(" ", "-"))
    shutil.rmtree(base, ignore_errors=True)
    first, second = os.path.join(base, "first"), os.path.join(base, "second")
    release(first)
    release(second, **second_args)
    run = subprocess.run([sys.executable, script, first, second], capture_output=True, text=True)
    lines = run.stdout.replace(second, "<second>").splitlines()
    problems = []
    if run.returncode != expect_code:
        problems.append(f"exit code {run.returncode}, expected {expect_code}")
    for i, expected in enumerate(expect_lines):
        actual = lines[i] if i < len(lines) else "<missing>"
        if callable(expected):
            problem = expected(actual, first, second)
            if problem:
                problems.append(problem)
        elif actual != expected:
            problems.append(f"line {i + 1}: {actual!r}, expected {expected!r}")
    if len(lines) != len(expect_lines):
        problems.append(f"{len(lines)} lines, expected {len(expect_lines)}: {lines}")
    if problems:
        failures += 1
        print(f"FAIL {name}")
        for p in problems:
            print(f"  {p}")
        print("  output:\n    " + "\n    ".join(lines) + ("\n  errors: " + run.stderr if run.stderr else ""))
    else:
        print(f"ok   {name}")


def first_difference_claim(line, first, second):
    """The offset a line claims is where x.zip's bytes first differ."""
    prefix = "DIFFERENT x.zip: first difference at byte "
    if not line.startswith(prefix):
        return f"{line!r} does not start with {prefix!r}"
    offset = int(line[len(prefix):].split()[0])
    a = open(os.path.join(first, "x.zip"), "rb").read()
    b = open(os.path.join(second, "x.zip"), "rb").read()
    if a[:offset] != b[:offset] or a[offset] == b[offset]:
        return f"byte {offset} is not where the archives first differ"
    return None


LATER = (2026, 1, 2, 3, 4, 8)
CASES = [
    ("the same release", 0, ["same SHA256SUMS", "same x.zip"], {}),
    ("a changed byte in the checksums", 1,
     ["DIFFERENT SHA256SUMS: first difference at byte 3", "same x.zip"],
     {"sums": b"012x456789abcdef  x.zip\n"}),
    ("a shorter checksum file", 1,
     ["DIFFERENT SHA256SUMS: first difference at byte 16 (sizes 24 and 17)", "same x.zip"],
     {"sums": b"0123456789abcdef\n"}),
    # The first entry's local header holds its time at byte 10.
    ("an entry time", 1,
     ["same SHA256SUMS", "DIFFERENT x.zip: first difference at byte 10",
      "  entry x/bin/a.dll: time 2026-01-02 03:04:06 against 2026-01-02 03:04:08"],
     {"entries": ((DLL[0], DLL[1], LATER, DLL[3]), DOC)}),
    # The mode is only in the central directory, at the archive's end.
    ("a folder made with another umask", 1,
     ["same SHA256SUMS", first_difference_claim, "  entry x/share/README.md: mode 100644 against 100600"],
     {"entries": (DLL, (DOC[0], DOC[1], DOC[2], 0o100600))}),
    ("a changed byte inside an entry", 1,
     ["same SHA256SUMS", first_difference_claim, "  entry x/share/README.md: content"],
     {"entries": (DLL, (DOC[0], b"# read mE\n", DOC[2], DOC[3]))}),
    ("an entry more", 1,
     ["same SHA256SUMS", first_difference_claim, "  2 entries against 3"],
     {"entries": (DLL, DOC, ("x/share/NEWS", b"", JAN, 0o100644))}),
    ("a file in one release only", 1,
     ["same SHA256SUMS", "DIFFERENT extra.zip: only in <second>", "same x.zip"],
     {"extra": "extra.zip"}),
]
for name, code, lines, args in CASES:
    check(name, code, lines, args)

if failures:
    print(f"{failures} failed")
    sys.exit(1)
