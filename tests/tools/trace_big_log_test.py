#!/usr/bin/env python3
"""xodvnt-host trace on logs of 1 GiB, in bounded memory.

Writes two logs of 1 GiB into the work folder, one at a time: CALL lines of
16 KiB, and the short mixed lines of a busy host (24 threads of two
processes: calls, transfers with their dumps, refused connects, lines that
are not XoDbgOut's). For each, `xodvnt-host trace LOG --html PAGE` must end
with exit 0, its summary must count every line, its page must stay bounded,
and the process's peak resident set (VmHWM, read from /proc while it runs)
must stay under 64 MiB. Then odd inputs, each of which must end with one of
the documented exit codes. The figures are printed; only the memory bound
and the exit codes decide.

  trace_big_log_test.py <xodvnt-host.exe> <wine-run.sh> <work dir>
"""
import os
import re
import shutil
import subprocess
import sys
import time

host, wine_run, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
GIB = 1 << 30
MEMORY_LIMIT_KIB = 64 * 1024


def check(what, ok):
    print(("ok: " if ok else "FAILED: ") + what, flush=True)
    if not ok:
        failures.append(what)


def call_log(path, size):
    """CALL lines of 16 KiB (16,383 bytes and the line break), on 8 threads."""
    with open(path, "wb") as out:
        written, n = 0, 0
        body = b"x" * 16383
        while written < size:
            s = n // 1000
            head = b"2026-12-22 16:%02d:%02d.%03d [1100/%d] DVNET CALL NET: " % (
                s // 60 % 60, s % 60, n % 1000, 1104 + 4 * (n % 8))
            line = head + body[:16383 - len(head)] + b"\n"
            out.write(line)
            written += len(line)
            n += 1
    return n, n  # lines, messages


def mixed_log(path, size):
    """One second of a busy host, repeated second after second."""
    lines, messages, rows, malformed = [], 0, 0, 0
    for i in range(1000):
        head = b"2026-12-22 {T}.%03d [%d/%d] DVNET " % (i, 2200 if i % 2 else 1100, 1104 + 4 * (i % 24))
        kind = i % 10
        if kind == 0:
            lines.append(head + b"CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\n")
        elif kind == 1:
            lines.append(head + b"DATA NET: XoNet:: SendDevice Sock[%d] WriteSize[5]\n" % (100 + i % 24))
        elif kind == 2:
            lines.append(head + b"DUMP: Send size = 5\n"
                         b"  0000  68 65 6C 6C 6F                                    hello\n")
            rows += 1
        elif kind == 3:
            lines.append(head + b"DATA NET: XoNet:: ReadDevice Sock[%d] ReadSize[1024]\n" % (100 + i % 24))
        elif kind == 4 and i % 100 == 4:
            lines.append(head + b"ERROR NET: XoNet:: OpenDevice connect Error[10061]\n")
        elif kind == 6 and i % 500 == 6:
            lines.append(b"a line that is not XoDbgOut's\n")
            malformed += 1
            messages -= 1
        else:
            lines.append(head + b"INFO NET: XoDvNet:: OpenUDPServer Start Port[54926]\n")
        messages += 1
    block = b"".join(lines)
    seconds = 0
    with open(path, "wb") as out:
        written = 0
        while written < size:
            t = b"%02d:%02d:%02d" % (10 + seconds // 3600 % 12, seconds // 60 % 60, seconds % 60)
            chunk = block.replace(b"{T}", t)
            out.write(chunk)
            written += len(chunk)
            seconds += 1
    return (messages + rows + malformed) * seconds, messages * seconds


def peak_of(token, process):
    """Polls /proc for the Windows program whose command line holds `token`
    until `process` ends; returns the largest VmHWM seen, in KiB."""
    peak, pid = 0, None
    while process.poll() is None:
        if pid is None:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        command = f.read()
                except OSError:
                    continue
                # The program itself, whose first argument Wine makes its name
                # (Z:\\...\\xodvnt-host.exe and its arguments for 64 bits, the
                # Unix path for 32), not the script and the loader that started
                # it, whose first argument is bash or wine.
                if b"xodvnt-host.exe" in command.split(b"\0")[0] and token.encode() in command:
                    pid = entry
                    break
        if pid is not None:
            try:
                with open("/proc/%s/status" % pid) as f:
                    found = re.search(r"VmHWM:\s+(\d+) kB", f.read())
                if found:
                    peak = max(peak, int(found.group(1)))
            except OSError:
                pass
        time.sleep(0.02)
    return peak


def run_trace(log, page, timeout=300, extra=()):
    started = time.monotonic()
    out = open(log + ".summary", "wb")
    process = subprocess.Popen(["bash", wine_run, host, "trace", log, "--html", page] + list(extra),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
    peak = peak_of(os.path.basename(page), process)
    try:
        errors = process.communicate(timeout=timeout)[1]
    except subprocess.TimeoutExpired:
        process.kill()
        errors = process.communicate()[1]
    out.close()
    summary = open(log + ".summary", "rb").read().decode("latin-1").replace("\r", "")
    return process.returncode, summary, errors.decode("latin-1"), peak, time.monotonic() - started


for name, make in (("call", call_log), ("mixed", mixed_log)):
    log = os.path.join(work, name + ".log")
    page = os.path.join(work, name + "-page.html")
    lines, messages = make(log, GIB)
    size = os.path.getsize(log)
    # The CALL log is also written as a Chrome trace: its calls stay open
    # until the next one, each with its text.
    events = os.path.join(work, name + ".json")
    rc, summary, errors, peak, seconds = run_trace(
        log, page, extra=["--chrome-trace", events] if name == "call" else [])
    if name == "call":
        check("call log: the Chrome trace ends whole (%d bytes)" % os.path.getsize(events),
              open(events, "rb").read()[-4:] == b"\n]}\n")
        os.remove(events)
    first = summary.split("\n", 1)[0]
    print("%s: %d bytes, %d lines: exit %d in %.1f s, peak %d KiB, summary %d bytes, page %d bytes"
          % (name, size, lines, rc, seconds, peak, len(summary),
             os.path.getsize(page) if os.path.exists(page) else -1), flush=True)
    check("%s log: exit 0 (%s)" % (name, errors.strip()), rc == 0 and errors == "")
    check("%s log: the summary counts every line: %s" % (name, first),
          first.startswith("trace log %s: %d lines, %d messages" % (log, lines, messages)))
    check("%s log: peak resident set %d KiB under %d KiB" % (name, peak, MEMORY_LIMIT_KIB),
          0 < peak < MEMORY_LIMIT_KIB)
    check("%s log: the summary stays short (%d lines)" % (name, summary.count("\n")),
          summary.count("\n") < 5000)
    check("%s log: the page stays bounded" % name,
          os.path.exists(page) and os.path.getsize(page) < 128 * 1024 * 1024)
    # The CALL log's 65,536 messages are all drawn, each text cut; the mixed
    # log's 11 million are past the page's million marks.
    tail = open(page, "rb").read()[-(1 << 20):] if os.path.exists(page) else b""
    drawn = re.search(rb'"drawn":(\d+),"notDrawn":(\d+),', tail)
    check("%s log: the page holds %s marks and counts %s more" % ((name,) + (drawn.groups() if drawn else ("?", "?"))),
          drawn is not None and int(drawn.group(1)) + int(drawn.group(2)) == messages and
          (int(drawn.group(2)) == 0) == (name == "call"))
    check("%s log: the page ends whole" % name,
          os.path.exists(page) and open(page, "rb").read()[-8:] == b"</html>\n")
    for leftover in (log, log + ".summary", page):
        if os.path.exists(leftover):
            os.remove(leftover)

# Odd inputs: each ends with a documented exit code, never a crash's.
odd = os.path.join(work, "odd.log")
cases = [
    ("random bytes", lambda: os.urandom(16 << 20), 0),
    ("a 64 MiB line with no line break", lambda: b"2026-12-22 16:42:07.100 [1/2] DVNET CALL NET: " + b"y" * (64 << 20), 0),
    ("NUL bytes", lambda: b"\0" * (1 << 20), 0),
    ("an empty file", lambda: b"", 0),
    ("rows with no dump", lambda: b"  0000  00\n" * 100000, 0),
]
for what, content, expected in cases:
    with open(odd, "wb") as f:
        f.write(content())
    rc, summary, errors, peak, seconds = run_trace(odd, os.path.join(work, "odd.html"))
    check("%s: exit %d (%s)" % (what, rc, errors.strip()[:200]), rc == expected)
rc, summary, errors, peak, seconds = run_trace(work, os.path.join(work, "folder.html"))
check("a folder as the log: exit %d (%s)" % (rc, errors.strip()), rc == 1)
rc, summary, errors, peak, seconds = run_trace(odd, os.path.join(work, "missing", "x.html"))
check("a page in a missing folder: exit %d (%s)" % (rc, errors.strip()), rc == 1)

shutil.rmtree(work, ignore_errors=True)
print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
