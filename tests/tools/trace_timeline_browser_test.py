#!/usr/bin/env python3
"""The trace timeline page in a real browser.

Runs xodvnt-host.exe under Wine so that XoDbgOut.dll writes a log (a device
conversation with the simulator and a name lookup, both carrying markup),
writes the page with `xodvnt-host trace LOG --html PAGE`, loads it in
headless Chromium with --dump-dom, and checks that the drawn timeline holds
every message of the log, each in its thread's lane with its text, a dump
with its rows, and no text of the log turned into markup.

  trace_timeline_browser_test.py <xodvnt-host.exe> <devsim.exe> <wine-run.sh> <work dir>

Chromium is found on PATH, or named by XO_CHROMIUM.
"""
import html.parser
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

rc, out = run_host(["trace", log, "--html", page], env)
check("trace --html (exit %d)" % rc, rc == 0 and re.search(r"timeline page: .*timeline\.html\n$", out))

chromium = os.environ.get("XO_CHROMIUM") or shutil.which("chromium")
if not chromium:
    print("FAILED: no chromium on PATH (scripts/install-deps.sh installs it), nor XO_CHROMIUM")
    sys.exit(1)
profile = os.path.join(work, "chromium-profile")  # new and empty for every run
os.makedirs(profile)
flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile]
if os.geteuid() == 0:
    flags.append("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
browser_env = dict(env, HOME=profile)
dom = subprocess.run([chromium] + flags + ["--dump-dom", "file://" + page], env=browser_env,
                     stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
open(os.path.join(work, "dom.html"), "wb").write(dom.stdout)
open(os.path.join(work, "chromium.err"), "wb").write(dom.stderr)
check("chromium loaded the page (exit %d)" % dom.returncode, dom.returncode == 0)


class DrawnTimeline(html.parser.HTMLParser):
    """The marks of the drawn page, each with its lane, and the elements."""

    def __init__(self):
        super().__init__()
        self.marks, self.tags, self.lane, self.body = [], [], {}, {}
        self.rows = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        classes = (attrs.get("class") or "").split()
        if tag == "body":
            self.body = attrs
        if "lane" in classes:
            self.lane = attrs
        if "mark" in classes:
            self.marks.append(dict(attrs, tag=tag, classes=classes, rows=None,
                                   lane=(self.lane.get("data-process"),
                                         self.lane.get("data-thread"))))
        if tag == "pre" and self.marks and self.marks[-1]["tag"] == "details":
            self.rows = []

    def handle_data(self, data):
        if self.rows is not None:
            self.rows.append(data)

    def handle_endtag(self, tag):
        if tag == "pre" and self.rows is not None:
            self.marks[-1]["rows"] = "".join(self.rows)
            self.rows = None


drawn = DrawnTimeline()
drawn.feed(dom.stdout.decode("utf-8"))
marks = sorted(drawn.marks, key=lambda m: int(m.get("data-index", "-1")))
check("the page says it drew %d messages (%s)" % (len(messages), drawn.body.get("data-drawn")),
      drawn.body.get("data-drawn") == str(len(messages)))
check("one mark per message (%d marks, %d messages)" % (len(marks), len(messages)),
      len(marks) == len(messages))
COLOURS = {"SEVERE": "level-severe", "ERROR": "level-error", "INFO": "level-info",
           "CALL": "level-call", "DATA": "level-data", "DUMP": "level-dump",
           "NOTICE": "level-notice"}
for i, (message, mark) in enumerate(zip(messages, marks)):
    level = message["label"].split(" ")[0].split("|")[0]
    wrong = []
    if mark.get("data-index") != str(i):
        wrong.append("index %s" % mark.get("data-index"))
    if mark.get("title") != message["line"]:
        wrong.append("hover text %r" % mark.get("title"))
    if mark.get("data-text") != message["text"]:
        wrong.append("text %r" % mark.get("data-text"))
    if mark["lane"] != (message["process"], message["thread"]):
        wrong.append("lane %s/%s" % mark["lane"])
    if COLOURS.get(level, "level-other") not in mark["classes"]:
        wrong.append("colour %s" % " ".join(mark["classes"]))
    if message["label"] == "DUMP":
        if mark["tag"] != "details" or mark["rows"] != "\n".join(message["rows"]):
            wrong.append("dump rows %r" % mark["rows"])
    elif mark["tag"] != "span":
        wrong.append("element %s" % mark["tag"])
    check("message %d drawn: %s%s" % (i, message["line"][:90], "; ".join([""] + wrong)), not wrong)
check("no text of the log became an element",
      "img" not in drawn.tags and "b" not in drawn.tags and drawn.tags.count("script") == 3)

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
