#!/usr/bin/env python3
"""Reads the probe's ROW lines and the wineserver's request log; prints, per
operation, the requests ours and raw Winsock needed and the minimum the
library may need: raw plus three per trace message it must write (a trace
message is one lock cycle: create owned, release, close).

  count_requests.py [--check] [--bench] [--skip ROW]... [--only ROW]... probe.out requests.log

--check: exit 1 when an operation needs more than its minimum, or a row was
not counted. --bench: BENCH lines (unit "requests"; raw, ours, bound = the
minimum) for scripts/bench.sh. A row whose rounds disagree is reported and
counted by its least round (a wait that found a peer's bytes still on the
way costs a few requests more; the least round is the operation's own).

A readiness wait (select's ioctl, code 00012024) that had to wait for its
peer (the ioctl answered PENDING) counts as one whose peer's bytes were
already there: the ioctl and one select. The server's further selects and the get_async_result of such a
wait come from when the peer answered, not from the caller, and an agent
that answers a set a moment later would otherwise cost the side that met
it three requests more than the side that did not.
"""
import argparse
import re
import sys

REQUESTS_PER_MESSAGE = 3
# "0024: name( ... )" is a request; "0024: name() = ..." its reply.
REQUEST = re.compile(r"^([0-9a-f]{4}): ([a-z_0-9]+)\((?!\) = )")
REPLY = re.compile(r"^([0-9a-f]{4}): ([a-z_0-9]+)\(\) = (\w+)")
# The requests of a wait that found its peer not ready yet, beyond those of
# one that found it ready.
BLOCKED_WAIT = ("select", "get_async_result")
READINESS_WAIT = re.compile(r"^[0-9a-f]{4}: ioctl\( code=00012024,")
MARKER = re.compile(r'XoRequestCount\.(begin|end)\.(\d+)\.(ours|raw)\.(\d+)"')


def read_probe(path):
    thread, rows = None, {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if fields[0] == "THREAD":
                thread = fields[1].lower()
            elif fields[0] == "ROW":
                rows[int(fields[1])] = (fields[2], int(fields[3]))
    return thread, rows


def count_spans(path, thread):
    """(row, side, round) -> requests of `thread` between its markers."""
    counts, current = {}, None
    # While a wait is blocked: None, then "waiting", then "answered" once its
    # get_async_result has replied; the select after that ends it.
    blocked = None
    readiness = False  # the last ioctl asked was a readiness wait
    prefix = thread + ": "
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.startswith(prefix):
                continue
            reply = REPLY.match(line)
            if reply is not None:
                name, status = reply.group(2), reply.group(3)
                if name == "ioctl" and status == "PENDING" and readiness and current is not None:
                    blocked = "waiting"
                elif blocked is not None and name == "get_async_result":
                    blocked = "answered"
                elif blocked == "answered" and name == "select":
                    blocked = None
                    counts[current] += 1  # the one select of a wait that found its peer ready
                continue
            request = REQUEST.match(line)
            if request is None:
                continue
            if request.group(2) == "ioctl":
                readiness = READINESS_WAIT.match(line) is not None
            if blocked is not None:
                if request.group(2) in BLOCKED_WAIT:
                    continue
                # The wait ended some other way: it counts as its one select.
                blocked = None
                counts[current] += 1
            marker = MARKER.search(line) if request.group(2) == "open_event" else None
            if marker is not None:
                key = (int(marker.group(2)), marker.group(3), int(marker.group(4)))
                current = key if marker.group(1) == "begin" else None
                counts.setdefault(key, 0)
            elif current is not None:
                counts[current] += 1
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--bench", action="store_true")
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("probe_out")
    parser.add_argument("requests_log")
    args = parser.parse_args()

    thread, rows = read_probe(args.probe_out)
    if thread is None or not rows:
        print("count_requests: the probe printed no thread or rows", file=sys.stderr)
        return 1
    counts = count_spans(args.requests_log, thread)

    failed = False
    print(f"{'operation':62} {'ours':>5} {'raw':>5} {'messages':>8} {'minimum':>8}")
    for index in sorted(rows):
        label, messages = rows[index]
        if label in args.skip or (args.only and label not in args.only):
            continue
        sides = {}
        for side in ("ours", "raw"):
            rounds = sorted((r, n) for (i, s, r), n in counts.items() if i == index and s == side and r > 0)
            sides[side] = [n for _, n in rounds]
        if not sides["ours"] or not sides["raw"]:
            print(f"{label:62} not counted")
            failed = True
            continue
        ours, raw = min(sides["ours"]), min(sides["raw"])
        minimum = raw + REQUESTS_PER_MESSAGE * messages
        verdict = "" if ours <= minimum else f"  MORE THAN THE MINIMUM by {ours - minimum}"
        for side in ("ours", "raw"):
            if len(set(sides[side])) > 1:
                verdict += f"  ({side} rounds: {' '.join(map(str, sides[side]))})"
        print(f"{label:62} {ours:5} {raw:5} {messages:8} {minimum:8}{verdict}")
        if args.bench:
            print(f"BENCH\trequests, {label}\trequests\t{raw}\t{ours}\t{minimum}\t-")
        if ours > minimum:
            failed = True
    return 1 if args.check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
