"""Headless Chromium driven over the DevTools protocol, through a pipe
(--remote-debugging-pipe: commands on its fd 3, answers on its fd 4, each a
JSON text ended by a NUL), so that no port is opened and nothing beyond
Python's own library is needed.

  with ChromiumSession(work) as browser:
      browser.open("file:///.../page.html", width=1400, height=900)
      browser.evaluate("document.title")

Chromium is found on PATH, or named by XO_CHROMIUM; it runs with a new empty
profile in `work`, no network services, and --no-sandbox only as root.
"""
import base64
import json
import os
import select
import shutil
import subprocess
import time


class ChromiumError(Exception):
    pass


class ChromiumSession:
    def __init__(self, work, env=None):
        self.chromium = os.environ.get("XO_CHROMIUM") or shutil.which("chromium")
        if not self.chromium:
            raise ChromiumError("no chromium on PATH (scripts/install-deps.sh installs it), nor XO_CHROMIUM")
        self.work = work
        self.env = env
        self.next_id = 0
        self.buffer = b""
        self.session = None

    def __enter__(self):
        profile = os.path.join(self.work, "chromium-profile-%d" % os.getpid())
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(profile)
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--remote-debugging-pipe", "--user-data-dir=" + profile, "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")  # Chromium refuses to run as root inside its sandbox
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.errors = open(os.path.join(self.work, "chromium.err"), "ab")
        self.process = subprocess.Popen([self.chromium] + flags, env=dict(self.env or os.environ, HOME=profile),
                                        stdin=subprocess.DEVNULL, stdout=self.errors, stderr=self.errors,
                                        pass_fds=(3, 4, to_browser_r, from_browser_w), preexec_fn=pipes)
        os.close(to_browser_r)
        os.close(from_browser_w)
        return self

    def __exit__(self, *exc):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.errors.close()

    def call(self, method, params=None, session=True, timeout=60):
        """Sends one command and waits for its answer; events are dropped."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" not in self.buffer:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([self.from_browser], [], [], remaining)[0]:
                    raise ChromiumError("no answer to %s within %d s" % (method, timeout))
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise ChromiumError("Chromium closed its pipe during %s" % method)
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise ChromiumError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})

    def open(self, url, width=1400, height=900):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.call("Page.enable")
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise ChromiumError("%s: %s" % (expression[:80], result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=60):
        """Waits until `expression` is true; `what` says in words what for."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if self.evaluate(expression):
                    return True
            except ChromiumError:
                pass
            time.sleep(0.05)
        raise ChromiumError("%s: not within %d s" % (what, timeout))

    def key(self, key):
        down = {"type": "keyDown", "key": key}
        if len(key) == 1:
            down["text"] = key
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
