#!/usr/bin/env python3
"""Compares two release folders file by file, byte for byte.

    compare_releases.py <first dir> <second dir>

Prints one line per file: "same NAME", or "DIFFERENT NAME: first difference
at byte N" followed, for a zip archive, by the first entry that differs and
how. A file in one folder only is a difference too. Exits 0 when every file
is the same, 1 otherwise, 2 on bad arguments.
"""
import os
import sys
import zipfile


def first_difference(a: bytes, b: bytes) -> int:
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def entry_difference(a_path: str, b_path: str) -> str:
    """The first entry of two zip archives that differs, and in what."""
    try:
        with zipfile.ZipFile(a_path) as za, zipfile.ZipFile(b_path) as zb:
            a_entries, b_entries = za.infolist(), zb.infolist()
            for ea, eb in zip(a_entries, b_entries):
                if ea.filename != eb.filename:
                    return f"entry {ea.filename} where the other has {eb.filename}"
                what = []
                if za.read(ea) != zb.read(eb):
                    what.append("content")
                if ea.date_time != eb.date_time:
                    what.append("time %04d-%02d-%02d %02d:%02d:%02d against %04d-%02d-%02d %02d:%02d:%02d"
                                % (ea.date_time + eb.date_time))
                if ea.external_attr != eb.external_attr:
                    what.append("mode %o against %o" % (ea.external_attr >> 16, eb.external_attr >> 16))
                if ea.extra != eb.extra:
                    what.append("extra fields")
                if what:
                    return f"entry {ea.filename}: " + ", ".join(what)
            if len(a_entries) != len(b_entries):
                return f"{len(a_entries)} entries against {len(b_entries)}"
            return "every entry the same: the archive's own fields differ"
    except zipfile.BadZipFile as error:
        return f"not a readable zip archive ({error})"


def main(argv):
    if len(argv) != 3 or not all(os.path.isdir(d) for d in argv[1:]):
        print("usage: compare_releases.py <first dir> <second dir>", file=sys.stderr)
        return 2
    first, second = argv[1], argv[2]
    names = sorted(set(os.listdir(first)) | set(os.listdir(second)))
    differences = 0
    for name in names:
        a_path, b_path = os.path.join(first, name), os.path.join(second, name)
        if not os.path.isfile(a_path) or not os.path.isfile(b_path):
            print(f"DIFFERENT {name}: only in {first if os.path.isfile(a_path) else second}")
            differences += 1
            continue
        with open(a_path, "rb") as fa, open(b_path, "rb") as fb:
            a, b = fa.read(), fb.read()
        if a == b:
            print(f"same {name}")
            continue
        differences += 1
        offset = first_difference(a, b)
        print(f"DIFFERENT {name}: first difference at byte {offset}"
              + (f" (sizes {len(a)} and {len(b)})" if len(a) != len(b) else ""))
        if name.endswith(".zip"):
            print(f"  {entry_difference(a_path, b_path)}")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
