#!/usr/bin/env python3
"""Runs every command block of a document as its reader would: the ```sh
blocks in order, in one shell, from the folder the document names, and
checks each ```text block that follows one against what that block printed.
    run_doc_commands.py <document> <start folder> <work folder> <arch> <wine-run.sh>
<arch> x86_64 reads the document as it tells the reader of the x86_64
archive to (x86_64-w64-mingw32 for i686-w64-mingw32, win64 for win32).
In a text block a line "..." stands for any lines, and PORT for a port
number. Every `wine` goes through wine-run.sh, which starts a program
again only when Wine failed to launch it at all. Exits 1 on the first
block that fails or prints other than shown."""
import os
import pathlib
import re
import subprocess
import sys

FENCE = re.compile(r"^```(\w*)\s*$")


def blocks(text):
    """(kind, lines) of each fenced block, in order."""
    found, kind, lines = [], None, []
    for line in text.splitlines():
        match = FENCE.match(line)
        if kind is None and match:
            kind, lines = match.group(1), []
        elif kind is not None and line.strip() == "```":
            found.append((kind, lines))
            kind = None
        elif kind is not None:
            lines.append(line)
    return found


def matches(expected, actual):
    """True when `actual` lines are `expected`, "..." taking any lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    if not actual:
        return False
    pattern = "^" + re.escape(expected[0]).replace("PORT", "[0-9]+") + "$"
    return re.match(pattern, actual[0]) is not None and matches(expected[1:], actual[1:])


def main():
    document, start, work, arch, wine_run = sys.argv[1:6]
    text = pathlib.Path(document).read_text(encoding="utf-8")
    if arch == "x86_64":
        text = text.replace("i686-w64-mingw32", "x86_64-w64-mingw32").replace("win32", "win64")
    work = pathlib.Path(work)
    found = blocks(text)
    steps = []  # (block number, sh lines, expected lines or None)
    for i, (kind, lines) in enumerate(found):
        if kind == "sh":
            following = found[i + 1] if i + 1 < len(found) else None
            expected = following[1] if following and following[0] == "text" else None
            steps.append((len(steps) + 1, lines, expected))
    if not steps:
        print(f"{document}: no sh block")
        return 1

    # One shell for the whole document, so that a cd, an export or a
    # simulator started in the background lasts into the next block; each
    # block's output goes to files of its own, and so does the output of
    # what it leaves running.
    script = ["set -eo pipefail", f'wine() {{ "{wine_run}" "$@"; }}',
              "trap 'kill $(jobs -p) 2>/dev/null || true' EXIT"]
    for number, lines, _ in steps:
        path = work / f"block{number}.sh"
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")
        script.append(f'source "{path}" <"/dev/null" >"{work}/block{number}.out" '
                      f'2>"{work}/block{number}.err"')
        script.append(f'echo {number} >"{work}/done"')
    (work / "document.sh").write_text("\n".join(script) + "\n", encoding="utf-8")
    environment = dict(os.environ)
    # Nothing of this machine's set-up reaches the reader's commands.
    for name in ("CPATH", "C_INCLUDE_PATH", "LIBRARY_PATH", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR",
                 "CMAKE_PREFIX_PATH", "CMAKE_TOOLCHAIN_FILE", "CMAKE_GENERATOR"):
        environment.pop(name, None)
    run = subprocess.run(["bash", str(work / "document.sh")], cwd=start, env=environment,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, check=False)
    done_file = work / "done"
    done = int(done_file.read_text()) if done_file.exists() else 0
    failures = 0
    for number, lines, expected in steps:
        where = f"{pathlib.Path(document).name}, command block {number} ({lines[0].strip()[:60]})"
        out = work / f"block{number}.out"
        err = work / f"block{number}.err"
        if number > done:
            if number == done + 1:
                print(f"FAIL {where}: exit code {run.returncode}")
                for name, path in (("output", out), ("errors", err)):
                    if path.exists():
                        print(f"  {name}:\n" + "".join("    " + l for l in
                              path.read_text(errors="replace").splitlines(True)[-30:]))
                failures += 1
            else:
                print(f"SKIP {where}: an earlier block failed")
            continue
        if expected is not None:
            actual = out.read_text(errors="replace").replace("\r", "").splitlines()
            if not matches(expected, actual):
                print(f"FAIL {where}: printed other than the document shows")
                print("  shown:\n" + "".join(f"    {l}\n" for l in expected) +
                      "  printed:\n" + "".join(f"    {l}\n" for l in actual))
                failures += 1
                continue
        print(f"ok   {where}")
    return 1 if failures or done < len(steps) else 0


if __name__ == "__main__":
    sys.exit(main())
