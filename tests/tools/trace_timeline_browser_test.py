#!/usr/bin/env python3
"""The trace timeline page in a real browser.

Runs xodvnt-host.exe under Wine so that XoDbgOut.dll writes a log (a device
conversation with the simulator and a name lookup, both carrying markup),
writes the page and the Chrome trace with `xodvnt-host trace LOG --html PAGE
--chrome-trace FILE`, checks the Chrome trace by its format's rules, loads
the page in headless Chromium over the DevTools protocol and checks that it
lists every message of the log, each in its thread's lane with its text and
colour, a dump with its rows, and no text of the log turned into markup;
then, as a user would, that a search finds a message, that a thread filter
leaves only that thread's marks, that "next error" lands on the first error
and that the lane labels stay in view after zooming, panning and scrolling.

  trace_timeline_browser_test.py <xodvnt-host.exe> <devsim.exe> <wine-run.sh> <work dir>

Chromium is found on PATH, or named by XO_CHROMIUM.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

host, devsim, wine_run, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
log = os.path.join(work, "trace.log")
page = os.path.join(work, "timeline.html")
failures = []


def check(what, ok):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def run_host(arguments, env):
    done = subprocess.run(["bash", wine_run, host] + arguments, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("latin-1").replace("\r", "")


# The device: an echo on a loopback port of the simulator's choosing; it
# serves while its standard input stays open.
sim_out = open(os.path.join(work, "sim.out"), "wb")
sim = subprocess.Popen(["wine", devsim, "--tcp", "echo"], stdin=subprocess.PIPE, stdout=sim_out,
                       stderr=subprocess.STDOUT)
port = None
deadline = time.monotonic() + 45  # a generous limit for a Wine program's start
while time.monotonic() < deadline:
    banner = open(os.path.join(work, "sim.out"), "rb").read().decode("latin-1")
    found = re.search(r"tcp 127\.0\.0\.1:(\d+)", banner)
    if found and "ready" in banner:
        port = found.group(1)
        break
    if sim.poll() is not None:
        break
    time.sleep(0.05)
if port is None:
    print("the simulator did not say ready within 45 s, or ended:\n" + banner)
    sys.exit(1)

try:
    env = {k: v for k, v in os.environ.items() if not k.startswith("XODBGOUT_")}
    traced = dict(env, XODBGOUT_FILE=windows_path(log), XODBGOUT_DEBUGGER="0")
    # Markup in the bytes of a transfer reaches the dump's rows.
    markup = "<b>hi</b></script><img src=x onerror=alert(1)>"
    rc, out = run_host(["device", "127.0.0.1", port, "--send", markup, "--read", str(len(markup))],
                       traced)
    check("the device conversation (exit %d): %s" % (rc, out.strip()),
          rc == 0 and ("read %d bytes: %s" % (len(markup), markup)) in out)
    # The resolver traces the name it was given, markup and all; the test
    # network's resolver names loopback only, so the lookup fails at once.
    rc, out = run_host(["resolve", "</script><img src=y onerror=alert(2)><!--"], traced)
    check("a host name of markup does not resolve (exit %d)" % rc, rc == 1)
finally:
    sim.stdin.close()
    try:
        sim.wait(timeout=10)
    except subprocess.TimeoutExpired:
        sim.kill()
        sim.wait()
    sim_out.close()

# The log as XoDbgOut wrote it, read here on its own terms: a message line,
# or a row (two blanks first) under the DUMP line before it.
LINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \[(\d+)/(\d+)\] (\S+) ([^:]*): ?(.*)$")
messages = []
for raw in open(log, "rb").read().decode("latin-1").split("\n"):
    line = raw[:-1] if raw.endswith("\r") else raw
    if not line:
        continue
    if line.startswith("  ") and messages and messages[-1]["label"] == "DUMP":
        messages[-1]["rows"].append(line)
        continue
    found = LINE.match(line)
    check("a line of XoDbgOut's: " + line, found is not None)
    if found:
        messages.append({"line": line, "process": found.group(2), "thread": found.group(3),
                         "label": found.group(5), "text": found.group(6), "rows": []})
check("the log has dumps", any(m["label"] == "DUMP" for m in messages))
check("a message of the log holds markup", any("</script><img" in m["text"] for m in messages))
check("a dump of the log holds markup",
      any("</scrip" in row or "<img" in row for m in messages for row in m["rows"]))
check("the log has two processes", len({m["process"] for m in messages}) == 2)
# Each process's first line in the file names its program, once.
programs = [(m["process"], m["text"]) for m in messages
            if m["label"] == "NOTICE" and m["text"].startswith("program ")]
firsts = [next(m for m in messages if m["process"] == p) for p in
          sorted({m["process"] for m in messages})]
check("one program line per process, its first: %r" % programs,
      sorted(programs) == sorted((m["process"], "program xodvnt-host.exe") for m in firsts) and
      all(m["text"] == "program xodvnt-host.exe" for m in firsts))

events_file = os.path.join(work, "events.json")
rc, out = run_host(["trace", log, "--html", page, "--chrome-trace", events_file], env)
check("trace --html --chrome-trace (exit %d)" % rc,
      rc == 0 and re.search(r"timeline page: .*timeline\.html\nChrome trace: .*events\.json\n$", out))

# The Chrome trace by the format's rules: JSON; every event has ph, ts, pid
# and tid; a process and a thread name for every lane; a complete event per
# call with a duration of 0 or more; every other message an instant; the
# texts as they were, markup and all, as JSON strings.
try:
    trace = json.load(open(events_file, encoding="utf-8"))
except ValueError as e:
    trace = {}
    check("the Chrome trace is JSON (%s)" % e, False)
events = trace.get("traceEvents", [])
check("every event has ph, ts, pid and tid",
      bool(events) and all(all(k in e for k in ("ph", "ts", "pid", "tid")) for e in events))
lanes = {(m["process"], m["thread"]) for m in messages}
named = {(str(e["pid"]), str(e["tid"])) for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
check("a thread name for every lane", named == lanes)
calls = [m for m in messages if m["label"].split(" ")[0].split("|").count("CALL")]
spans = [e for e in events if e["ph"] == "X"]
check("a complete event per call (%d calls, %d spans)" % (len(calls), len(spans)),
      len(spans) == len(calls) and all(e["dur"] >= 0 for e in spans))
check("no begin or end events to balance", not [e for e in events if e["ph"] in ("B", "E")])
instants = [e for e in events if e["ph"] == "i"]
check("an instant per other message", len(instants) == len(messages) - len(calls))
check("the texts as they were", sorted(e["args"]["text"] for e in instants) ==
      sorted(m["text"] for m in messages if m not in calls))

# The page in headless Chromium, driven as a user would: what it drew, then
# search, a thread filter, the error keys and scrolling.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_session import ChromiumError, ChromiumSession  # noqa: E402

ERRORS = [i for i, m in enumerate(messages) if m["label"].split(" ")[0].split("|")[0] in ("SEVERE", "ERROR")]
COLOURS = {"SEVERE": "level-severe", "ERROR": "level-error", "INFO": "level-info",
           "CALL": "level-call", "DATA": "level-data", "DUMP": "level-dump",
           "NOTICE": "level-notice"}
ROWS = """Array.from(document.querySelectorAll('#list .message')).sort(function (a, b) {
  return a.getAttribute('data-position') - b.getAttribute('data-position'); }).map(function (e) {
  return {index: +e.getAttribute('data-index'), title: e.title, text: e.getAttribute('data-text'),
          lane: [e.getAttribute('data-process'), e.getAttribute('data-thread')],
          classes: e.className.split(' ')}; })"""


def body(attribute):
    return "document.body.getAttribute(%s)" % json.dumps(attribute)


try:
    with ChromiumSession(work, dict(env)) as browser:
        # Tall enough that the list holds every message of this short log.
        browser.open("file://" + page, width=1400, height=3000)
        browser.wait_for(body("data-drawn") + " !== null", "the page drew its data")
        check("the page says it drew %d messages" % len(messages),
              browser.evaluate(body("data-drawn")) == str(len(messages)))
        check("the page opens on the first error",
              bool(ERRORS) and browser.evaluate(body("data-selected")) == str(ERRORS[0]))
        rows = browser.evaluate(ROWS)
        check("one row per message (%d rows, %d messages)" % (len(rows), len(messages)),
              len(rows) == len(messages))
        for i, (message, row) in enumerate(zip(messages, rows)):
            level = message["label"].split(" ")[0].split("|")[0]
            wrong = []
            if row["index"] != i:
                wrong.append("index %s" % row["index"])
            if row["title"] != message["line"]:
                wrong.append("line %r" % row["title"])
            if row["text"] != message["text"]:
                wrong.append("text %r" % row["text"])
            if tuple(row["lane"]) != (message["process"], message["thread"]):
                wrong.append("lane %s/%s" % tuple(row["lane"]))
            if COLOURS.get(level, "level-other") not in row["classes"]:
                wrong.append("colour %s" % " ".join(row["classes"]))
            if message["label"] == "DUMP":
                browser.evaluate("traceTimeline.select(%d, false)" % i)
                detail = browser.evaluate("document.getElementById('detail').textContent")
                if detail != message["line"] + "\n" + "\n".join(message["rows"]):
                    wrong.append("dump rows %r" % detail)
            check("message %d drawn: %s%s" % (i, message["line"][:90], "; ".join([""] + wrong)), not wrong)
        check("no text of the log became an element",
              browser.evaluate("document.querySelectorAll('img, b').length") == 0 and
              browser.evaluate("document.scripts.length") == 2)

        # It opens on the first error; n and p step through them.
        browser.evaluate("traceTimeline.select(-1, false)")
        browser.key("n")
        check("next error lands on the first error (%s)" % browser.evaluate(body("data-selected")),
              bool(ERRORS) and browser.evaluate(body("data-selected")) == str(ERRORS[0]))
        browser.key("p")
        check("there is no error before the first",
              browser.evaluate(body("data-selected")) == str(ERRORS[0]))

        # A search leaves only the messages that hold the text.
        wanted = next(m for m in messages if "SendDevice Sock[" in m["text"])["text"]
        browser.evaluate("(function (e) { e.value = %s; e.dispatchEvent(new Event('input')); })"
                         "(document.getElementById('f-search'))" % json.dumps(wanted))
        expected = [i for i, m in enumerate(messages) if wanted.lower() in m["text"].lower()]
        browser.wait_for(body("data-matching") + " === %s" % json.dumps(str(len(expected))),
                         "the search to leave %d messages" % len(expected), timeout=20)
        found = [r["index"] for r in browser.evaluate(ROWS)]
        check("the search finds %r: rows %s" % (wanted, found), found == expected and len(found) >= 1 and
              len(found) < len(messages))
        browser.evaluate("(function (e) { e.value = ''; e.dispatchEvent(new Event('input')); })"
                         "(document.getElementById('f-search'))")
        browser.wait_for(body("data-matching") + " === %s" % json.dumps(str(len(messages))),
                         "the cleared search to show every message", timeout=20)

        # A thread filter leaves only that thread's marks and rows.
        lanes_of_log = sorted({(m["process"], m["thread"]) for m in messages})
        for process, thread in lanes_of_log:
            key = process + "/" + thread
            browser.evaluate("(function (e) { e.value = %s; e.dispatchEvent(new Event('change')); })"
                             "(document.getElementById('f-thread'))" % json.dumps(key))
            browser.evaluate("traceTimeline.key('0')")
            browser.wait_for("new Promise(function (done) { requestAnimationFrame(function () {"
                             " requestAnimationFrame(function () { done(true); }); }); })",
                             "two frames drawn")
            drawn = browser.evaluate(body("data-drawn-lanes"))
            lanes_in_rows = {tuple(r["lane"]) for r in browser.evaluate(ROWS)}
            check("thread %s alone: marks on %r, rows of %s" % (key, drawn, sorted(lanes_in_rows)),
                  drawn == key and lanes_in_rows == {(process, thread)} and
                  int(browser.evaluate(body("data-drawn-marks"))) > 0)
        browser.evaluate("(function (e) { e.value = ''; e.dispatchEvent(new Event('change')); })"
                         "(document.getElementById('f-thread'))")

        # Lane labels stay in view and readable however far one pans, zooms
        # or scrolls.
        for key in ["+"] * 6 + ["ArrowRight"] * 20:
            browser.key(key)
        browser.evaluate("window.scrollTo(5000, 0); document.getElementById('lanes').scrollLeft = 5000")
        labels = browser.evaluate("""Array.from(document.querySelectorAll('.lane-name')).map(function (e) {
          var r = e.getBoundingClientRect(); return [r.left, r.right, e.textContent]; })""")
        # Named by program, from the program lines XoDbgOut wrote.
        names = ["xodvnt-host.exe [%s] thread %s" % lane for lane in
                 [(m["process"], m["thread"]) for m in messages]]
        check("every lane label in view after scrolling: %r" % labels,
              len(labels) == len(lanes_of_log) and
              all(left >= 0 and right <= 1400 and any(t.startswith(nm) for nm in names)
                  for left, right, t in labels))
        if os.environ.get("XO_TIMELINE_SCREENSHOT"):
            browser.evaluate("window.scrollTo(0, 0)")
            browser.open("file://" + page, width=1400, height=760)
            browser.wait_for(body("data-drawn") + " !== null", "the page drew its data")
            browser.screenshot(os.environ["XO_TIMELINE_SCREENSHOT"])
except ChromiumError as e:
    check("Chromium: %s" % e, False)

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
