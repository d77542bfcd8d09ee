#!/usr/bin/env python3
"""The web page in a real headless Chromium, driven over the DevTools protocol.

page_test.py --case NAME --site DIR --render KOVA-RENDER --work DIR [--chromium PROGRAM]
page_test.py --list

The page is served from DIR on a free port of 127.0.0.1. Cases:
  still       the still frames of a table of sizes, seeds and frames, screenshot against the PNG of
              kova-render: not one pixel may differ
  live        the live page fills the window, moves, and keeps the pace of 100 motion steps a
              second by the clock
  messages    bad queries and a frame beyond the heap show their message instead of stars
  full-screen a key and a click toggle full screen, where the cursor is hidden
  hidden      behind another tab the page neither moves nor draws, and does not catch up after
  device-pixels  at two device pixels per CSS pixel the canvas has the window's device pixels,
              starts again at a new window size and shows a message beyond 32767 of them
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure, poll  # noqa: E402

TIMEOUT = 60  # seconds for any one condition; generous, for a loaded machine

# width, height, seed (as the query gives it), frame
STILL_FRAMES = [
    (333, 217, "0xDEADBEEF", 300),
    (801, 601, "7", 2500),
    (1921, 1081, "42", 4000),
    (17, 1000, "99", 250),
    (640, 4, "5", 10),
    (1, 1, "1", 1),
    (1365, 767, "4294967295", 1200),
]

# query, message the page must show
BAD_QUERIES = [
    ("width=0", "width must be a whole number from 1 to 32767, not '0'."),
    ("width=800&height=abc", "height must be a whole number from 1 to 32767, not 'abc'."),
    ("width=%2B5", "width must be a whole number from 1 to 32767, not '+5'."),
    ("seed=-1", "seed must be an unsigned 32-bit number (decimal or 0x hex), not '-1'."),
    ("frames=0", "frames must be a whole number from 1 to 2147483647, not '0'."),
    ("frames=2147483648", "frames must be a whole number from 1 to 2147483647, not '2147483648'."),
    ("zoom=2", "Unknown parameter 'zoom': the page takes width, height, seed, frames."),
    ("width=5&width=6", "width is given more than once."),
    ("width=5%0A--out=x.png", "width must not hold control characters."),
    ("width=32767&height=32767&seed=1", "Not enough memory for 32767 x 32767 pixels of stars."),
]


def wait_for(what, condition, timeout=TIMEOUT):
    return poll(condition, timeout, what, interval=0.05)


class Browser:
    """One headless Chromium with one page, over --remote-debugging-pipe (fds 3 and 4)."""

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
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def viewport(self, width, height, scale=1):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def open(self, url):
        self.call("Page.navigate", {"url": url})
        wait_for(f"{url} to start", lambda: self.evaluate(
            "location.href === %s && window.kova !== undefined && kova.state !== 'loading'"
            % json.dumps(url)))
        return self.evaluate("kova.state")

    def screenshot(self, width, height):
        clip = {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}
        shot = self.call("Page.captureScreenshot", {"format": "png", "clip": clip})
        return decode_png(base64.b64decode(shot["data"]))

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


def differing_pixels(a, b):
    if a[:2] != b[:2]:
        raise Failure(f"sizes {a[0]} x {a[1]} and {b[0]} x {b[1]}")
    pa, pb = a[2], b[2]
    if pa == pb:
        return 0
    return sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])


def lit_pixels(image):
    return sum(1 for i in range(0, len(image[2]), 3) if image[2][i:i + 3] != b"\0\0\0")


def case_still(browser, url, args):
    failures = []
    for width, height, seed, frames in STILL_FRAMES:
        name = f"{width} x {height}, seed {seed}, frame {frames}"
        reference = os.path.join(args.work, f"still-{width}x{height}-{frames}.png")
        subprocess.run([args.render, "--width", str(width), "--height", str(height), "--seed",
                        seed, "--frames", str(frames), "--out", reference, "--quiet"], check=True)
        with open(reference, "rb") as f:
            expected = decode_png(f.read())
        browser.viewport(max(width, 64), max(height, 64))
        state = browser.open(f"{url}?width={width}&height={height}&seed={seed}&frames={frames}")
        if state != "still":
            failures.append(f"{name}: the page is {state}: {browser.evaluate('kova.message')}")
            continue
        differ = differing_pixels(browser.screenshot(width, height), expected)
        print(f"{name}: {differ} pixels differ")
        if differ:
            failures.append(f"{name}: {differ} of {width * height} pixels differ")
    return failures


def page_size(browser):
    return browser.evaluate("[stars.width, stars.height, kova.width, kova.height, kova.starts]")


def case_live(browser, url, args):
    failures = []
    browser.viewport(640, 360)
    state = browser.open(url)
    if state != "running":
        return [f"the live page is {state}: {browser.evaluate('kova.message')}"]
    size = page_size(browser)
    if size[:4] != [640, 360, 640, 360]:
        failures.append(f"canvas and effect at {size[:4]} in a 640 x 360 window")
    wait_for("motion", lambda: browser.evaluate("kova.steps") > 0)
    first = browser.screenshot(640, 360)
    steps = browser.evaluate("kova.steps")
    wait_for("30 steps more", lambda: browser.evaluate("kova.steps") >= steps + 30)
    second = browser.screenshot(640, 360)
    print(f"lit pixels {lit_pixels(first)} and {lit_pixels(second)}; "
          f"{differing_pixels(first, second)} pixels moved")
    if not lit_pixels(first):
        failures.append("no star on the live page")
    if not differing_pixels(first, second):
        failures.append("the stars do not move")

    # The page's counter of motion steps against its clock, over two seconds.
    probe = "[kova.steps, performance.now()]"
    steps0, t0 = browser.evaluate(probe)
    wait_for("two seconds", lambda: browser.evaluate("performance.now()") >= t0 + 2000)
    steps1, t1 = browser.evaluate(probe)
    expected = (t1 - t0) / 10
    print(f"{steps1 - steps0} motion steps in {t1 - t0:.0f} ms (100 a second: {expected:.0f})")
    # A frame may lag its step by up to a display frame and the probes by a little more.
    if abs((steps1 - steps0) - expected) > 0.05 * expected + 6:
        failures.append(f"{steps1 - steps0} motion steps in {t1 - t0:.0f} ms")

    return failures


def case_hidden(browser, url, args):
    browser.viewport(640, 360)
    if browser.open(url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    wait_for("motion", lambda: browser.evaluate("kova.draws") > 1)
    # Another tab in front hides the page.
    page_session, browser.session = browser.session, None
    tab = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.session = page_session
    wait_for("the page hidden", lambda: browser.evaluate("document.visibilityState") == "hidden")
    probe = "[kova.steps, kova.draws, performance.now()]"
    steps0, draws0, t0 = browser.evaluate(probe)
    wait_for("a second", lambda: browser.evaluate("performance.now()") >= t0 + 1000)
    steps1, draws1, t1 = browser.evaluate(probe)
    browser.session = None
    browser.call("Target.closeTarget", {"targetId": tab})
    browser.session = page_session
    wait_for("the page visible", lambda: browser.evaluate("document.visibilityState") == "visible")
    wait_for("motion again", lambda: browser.evaluate("kova.steps") > steps1)
    steps2, _, t2 = browser.evaluate(probe)
    print(f"hidden for {t1 - t0:.0f} ms: {steps1 - steps0} steps, {draws1 - draws0} drawings; "
          f"visible again: {steps2 - steps1} steps in {t2 - t1:.0f} ms")
    failures = []
    if (steps1, draws1) != (steps0, draws0):
        failures.append(f"hidden, the page made {steps1 - steps0} steps and "
                        f"{draws1 - draws0} drawings")
    # Visible again it goes on from where it was, without the steps of the hidden time.
    if steps2 - steps1 > (t2 - t1) / 10 + 20:
        failures.append(f"visible again, it caught up {steps2 - steps1} steps")
    return failures


def message_shown(browser):
    return browser.evaluate(
        "[kova.state, message.textContent, !message.hidden && message.offsetHeight > 0, "
        "getComputedStyle(stars).visibility === 'hidden']")


def case_messages(browser, url, args):
    failures = []
    browser.viewport(640, 360)
    for query, text in BAD_QUERIES:
        browser.open(f"{url}?{query}")
        shown = message_shown(browser)
        print(f"?{query}: {shown}")
        if shown != ["message", text, True, True]:
            failures.append(f"?{query}: {shown}, expected the message {text!r} instead of stars")
    return failures


def case_device_pixels(browser, url, args):
    """In a browser of two device pixels per CSS pixel."""
    failures = []
    browser.viewport(500, 300, 0)
    if browser.open(url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    size = page_size(browser)
    print(f"500 x 300 CSS pixels: canvas and effect {size[:4]}")
    if size[:4] != [1000, 600, 1000, 600]:
        failures.append(f"canvas and effect at {size[:4]} in 500 x 300 CSS pixels at scale 2")
    # A new window size starts the effect again at the new size.
    browser.viewport(400, 250, 0)
    try:
        wait_for("the new size", lambda: page_size(browser) == [800, 500, 800, 500, size[4] + 1])
    except Failure:
        failures.append(f"after a resize to 400 x 250: {page_size(browser)}")
    browser.viewport(20000, 300, 0)
    text = "KOVA draws at most 32767 x 32767 pixels, not 40000 x 600."
    try:
        wait_for("the size message",
                 lambda: message_shown(browser) == ["message", text, True, True])
    except Failure:
        failures.append(f"a window of 40000 x 600 device pixels: {message_shown(browser)}")
    # Back within the limit, stars again.
    browser.viewport(300, 200, 0)
    try:
        wait_for("stars again", lambda: browser.evaluate(
            "[kova.state, message.hidden, getComputedStyle(stars).visibility, stars.width, "
            "stars.height]") == ["running", True, "visible", 600, 400])
    except Failure:
        failures.append("after the message, a window of 600 x 400 device pixels: "
                        f"{browser.evaluate('[kova.state, kova.message, stars.width]')}")
    return failures


def case_full_screen(browser, url, args):
    failures = []
    browser.viewport(640, 360)
    if browser.open(url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    state = "[document.fullscreenElement !== null, getComputedStyle(stars).cursor]"

    def key():
        for kind in ("keyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent",
                         {"type": kind, "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65})

    def click():
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", {"type": kind, "x": 100, "y": 100,
                                                      "button": "left", "clickCount": 1})

    presses = ((key, "a key", [True, "none"]), (click, "a click", [False, "auto"]),
               (click, "a click", [True, "none"]), (key, "a key", [False, "auto"]))
    for press, name, expected in presses:
        press()
        try:
            wait_for(name, lambda: browser.evaluate(state) == expected)
        except Failure:
            failures.append(f"after {name}: {browser.evaluate(state)}, expected {expected}")
            break
    return failures


# name: what it runs, and the browser's own flags
CASES = {
    "still": (case_still, []),
    "live": (case_live, []),
    "messages": (case_messages, []),
    "full-screen": (case_full_screen, []),
    "hidden": (case_hidden, []),
    "device-pixels": (case_device_pixels, ["--force-device-scale-factor=2"]),
}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--site")
    parser.add_argument("--render")
    parser.add_argument("--work")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not (args.case and args.site and args.render and args.work):
        parser.error("--case, --site, --render and --work are needed")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    handler = functools.partial(QuietHandler, directory=args.site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    profile = tempfile.mkdtemp(prefix="kova-chromium-", dir=args.work)
    run, flags = CASES[args.case]
    browser = Browser(args.chromium, profile, flags, os.path.join(args.work, "chromium.log"))
    try:
        failures = run(browser, url, args)
    except Failure as error:
        failures = [str(error)]
    finally:
        browser.close()
        server.shutdown()
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{args.case}: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
