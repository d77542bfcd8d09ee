"""Debian's Chromium, headless, driven over the DevTools protocol on a pipe, and the static site it
loads from 127.0.0.1: the one browser driver of the page's tests and of its benchmark.

    with site_and_browser(site_dir, chromium, work_dir) as (site, browser):
        browser.navigate(site.url + "?frames=5")
"""
import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import zlib

from drivers.proc import cpu_seconds, descendants, thread_cpu_seconds
from harness import Failure, poll

TIMEOUT = 60  # seconds for any one condition; generous, for a loaded machine


def default_program():
    return shutil.which("chromium") or "chromium"


class Browser:
    """One headless Chromium with one page, over --remote-debugging-pipe (fds 3 and 4). Events the
    browser sends between replies are kept in `events`, oldest first."""

    def __init__(self, program, profile, extra_flags=(), log=os.devnull):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def give_pipes():
            a, b = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        flags = ["--headless=new", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-extensions",
                 "--force-color-profile=srgb", "--remote-debugging-pipe",
                 f"--user-data-dir={profile}", *extra_flags, "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")
        self.log = log
        with open(log, "wb") as output:
            self.process = subprocess.Popen([program] + flags, close_fds=False,
                                            preexec_fn=give_pipes, stdout=output, stderr=output)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True})["sessionId"]
        self.call("Page.enable")

    def call(self, method, params=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise Failure(f"the browser closed its pipe during {method} (see {self.log})")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if "method" in reply:
                self.events.append(reply)
            elif reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression, wait_for_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": wait_for_promise})
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def viewport(self, width, height, scale=1):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def navigate(self, url, ready="true", timeout=TIMEOUT):
        """Opens url and waits until the JavaScript expression `ready` holds in it."""
        self.call("Page.navigate", {"url": url})
        poll(lambda: self.evaluate(f"location.href === {json.dumps(url)} && ({ready})"),
             timeout, f"{url} to load", interval=0.05)

    def screenshot(self, width, height):
        """(width, height, RGB bytes) of the page's top-left corner."""
        clip = {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}
        shot = self.call("Page.captureScreenshot", {"format": "png", "clip": clip})
        return decode_png(base64.b64decode(shot["data"]))

    def processes(self):
        """{pid: (kind, CPU seconds, {thread name: CPU seconds})} of every process of the browser
        now living: kind is "browser" or its --type ("renderer", "gpu-process", "utility", ...)."""
        found = {}
        for pid in [self.process.pid] + descendants(self.process.pid):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    # Chromium rewrites its children's command lines blank-separated.
                    argv = f.read().replace(b"\0", b" ").split()
                kinds = [a[7:].decode() for a in argv if a.startswith(b"--type=")]
                found[pid] = (kinds[0] if kinds else "browser", cpu_seconds(pid),
                              thread_cpu_seconds(pid))
            except OSError:  # gone meanwhile
                continue
        return found

    def close(self):
        try:
            self.call("Browser.close")
        except (Failure, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


class _SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".wasm": "application/wasm"}

    def __init__(self, *args, answered, headers, **kwargs):
        self.answered = answered
        self.headers_to_send = headers
        super().__init__(*args, **kwargs)

    def end_headers(self):
        for name, value in self.headers_to_send.items():
            self.send_header(name, value)
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.answered.append((self.path, int(code)))

    def log_message(self, *args):
        pass


# Headers that isolate a page from other origins: its clock then counts in microseconds.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp"}


class Site:
    """A folder served on a free port of 127.0.0.1, with `headers` on every answer; `answered`
    lists (path, status) of every request, oldest first."""

    def __init__(self, directory, headers=None):
        self.answered = []
        handler = functools.partial(_SiteHandler, directory=directory, answered=self.answered,
                                    headers=headers or {})
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@contextlib.contextmanager
def site_and_browser(directory, program, work, flags=()):
    """The site served and a browser started with a fresh profile under work (its output in
    work/chromium.log); both are stopped and the profile removed on the way out."""
    os.makedirs(work, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    site = Site(directory)
    try:
        browser = Browser(program, profile, flags, os.path.join(work, "chromium.log"))
        try:
            yield site, browser
        finally:
            browser.close()
    finally:
        site.close()
        shutil.rmtree(profile, ignore_errors=True)


def decode_png(data):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise Failure(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 255
        rows.append(row)
        previous = row
    pixels = b"".join(rows)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels
