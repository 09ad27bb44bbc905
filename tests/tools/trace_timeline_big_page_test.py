#!/usr/bin/env python3
"""The timeline page of a log of 1,000,000 messages on 64 threads.

Writes the log (two processes of 32 threads: calls, transfers with their
dumps, refused connects), draws its page with `xodvnt-host trace LOG --html
PAGE`, and loads it in headless Chromium over the DevTools protocol. The page
must be under 1.5 times the log, Chromium's largest process must stay under
300 MB resident (VmHWM) through the first draw, a search, a thread filter and
a zoom, and every message must be there to find. The first draw's time and
the memory are printed; the time fails the test only past 30 s, a hang.

  trace_timeline_big_page_test.py <xodvnt-host.exe> <wine-run.sh> <work dir>
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_session import ChromiumError, ChromiumSession  # noqa: E402

host, wine_run, work = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
log = os.path.join(work, "million.log")
page = os.path.join(work, "million.html")
failures = []
MESSAGES = 1000000


def check(what, ok):
    print(("ok: " if ok else "FAILED: ") + what, flush=True)
    if not ok:
        failures.append(what)


# A second of the host: 1,000 messages on 64 threads, the same each second
# but for the time.
block = []
for i in range(1000):
    head = b"2026-12-22 {T}.%03d [%d/%d] DVNET " % (i, 1100 + 1000 * (i % 2), 1104 + 4 * (i % 64))
    kind = i % 8
    if kind == 0:
        block.append(head + b"CALL NET: XoNet:: OpenDevice IP[127.0.0.1]\n")
    elif kind == 1:
        block.append(head + b"DATA NET: XoNet:: SendDevice Sock[%d] WriteSize[5]\n" % (100 + i % 64))
    elif kind == 2:
        block.append(head + b"DUMP: Send size = 5\n  0000  68 65 6C 6C 6F                                    hello\n")
    elif kind == 3 and i % 40 == 3:
        block.append(head + b"ERROR NET: XoNet:: OpenDevice connect Error[10061]\n")
    elif kind == 4:
        block.append(head + b"CALL NET: XoNet:: CloseDevice\n")
    else:
        block.append(head + b"DATA NET: XoNet:: ReadDevice Sock[%d] ReadSize[1024]\n" % (100 + i % 64))
block = b"".join(block)
with open(log, "wb") as out:
    for second in range(MESSAGES // 1000):
        text = block.replace(b"{T}", b"%02d:%02d:%02d" % (10 + second // 3600, second // 60 % 60, second % 60))
        if second == MESSAGES // 1000 - 1:
            text = text[:text.rindex(b"\n", 0, len(text) - 1) + 1]  # room for the needle
        out.write(text)
    # One message that only a search finds.
    out.write(b"2026-12-22 23:59:59.999 [1100/1104] DVNET INFO NET: the needle in the log\n")

done = subprocess.run(["bash", wine_run, host, "trace", log, "--html", page], stdin=subprocess.DEVNULL,
                      capture_output=True, timeout=300)
check("trace --html (exit %d)" % done.returncode, done.returncode == 0)
size, page_size = os.path.getsize(log), os.path.getsize(page)
check("the page is %d bytes for a log of %d (%.2f times)" % (page_size, size, page_size / size),
      page_size < 1.5 * size)


def chromium_peak(profile_mark):
    """The largest VmHWM among Chromium's processes of this run, in KiB."""
    peak = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if profile_mark not in f.read():
                    continue
            with open("/proc/%s/status" % entry) as f:
                found = re.search(r"VmHWM:\s+(\d+) kB", f.read())
            if found:
                peak = max(peak, int(found.group(1)))
        except OSError:
            pass
    return peak


def body(attribute):
    return "document.body.getAttribute('%s')" % attribute


try:
    with ChromiumSession(work) as browser:
        mark = ("chromium-profile-%d" % os.getpid()).encode()
        started = time.monotonic()
        browser.open("file://" + page, width=1400, height=900)
        browser.wait_for(body("data-first-draw-ms") + " !== null", "the first draw", timeout=120)
        waited = time.monotonic() - started
        first_draw = int(browser.evaluate(body("data-first-draw-ms")))
        print("first draw %d ms after the page's start (%.1f s from the command to open it)"
              % (first_draw, waited), flush=True)
        check("the first draw within 30 s (%d ms)" % first_draw, first_draw < 30000)
        print("Chromium's largest process after the first draw: %d KiB" % chromium_peak(mark), flush=True)
        check("every message is there (%s)" % browser.evaluate(body("data-drawn")),
              browser.evaluate(body("data-drawn")) == str(MESSAGES))
        check("it opens on the first error (%s)" % browser.evaluate(body("data-selected")),
              browser.evaluate(body("data-selected")) == "3")
        browser.evaluate("(function (e) { e.value = 'needle'; e.dispatchEvent(new Event('input')); })"
                         "(document.getElementById('f-search'))")
        browser.wait_for(body("data-matching") + " === '1'", "the search to find the one needle")
        check("the search finds the needle",
              "the needle in the log" in browser.evaluate("document.querySelector('#list .message').title"))
        browser.evaluate("(function (e) { e.value = ''; e.dispatchEvent(new Event('input')); })"
                         "(document.getElementById('f-search'))")
        browser.wait_for(body("data-matching") + " === '%d'" % MESSAGES, "the search cleared")
        browser.evaluate("(function (e) { e.value = '2100/1108'; e.dispatchEvent(new Event('change')); })"
                         "(document.getElementById('f-thread'))")
        browser.key("0")
        browser.wait_for(body("data-drawn-lanes") + " === '2100/1108'", "only thread 2100/1108 drawn")
        for key in ["+"] * 8 + ["ArrowRight"] * 4 + ["-"] * 3:
            browser.key(key)
        browser.evaluate("new Promise(function (done) { requestAnimationFrame(function () { done(true); }); })")
        peak = chromium_peak(mark)
        print("Chromium's largest process: %d KiB at its peak" % peak, flush=True)
        # Measured here 231-263 MB, the page's renderer (the browser process
        # is 211 MB, a renderer of an empty page 118 MB). The bound fails a
        # page that holds its data as text, twice, or as elements.
        check("Chromium's largest process stays under 300 MB (%d KiB)" % peak, 0 < peak < 300 * 1024)
        if os.environ.get("XO_TIMELINE_SCREENSHOT"):
            browser.evaluate("(function (e) { e.value = ''; e.dispatchEvent(new Event('change')); })"
                             "(document.getElementById('f-thread'))")
            browser.evaluate("traceTimeline.select(3, 'always'); traceTimeline.zoom(1 / 400)")
            time.sleep(1)
            browser.screenshot(os.environ["XO_TIMELINE_SCREENSHOT"])
except ChromiumError as e:
    check("Chromium: %s" % e, False)

if not os.environ.get("XO_KEEP"):
    shutil.rmtree(work, ignore_errors=True)
print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
