#!/usr/bin/env python3
"""The web page in a real headless Chromium, driven over the DevTools protocol.

page_test.py --case NAME --site DIR --render KOVA-RENDER --work DIR [--chromium PROGRAM]
page_test.py --list

The page is served from DIR on a free port of 127.0.0.1. Cases:
  still       the still frames of a table of sizes, seeds and frames, screenshot against the PNG of
              kova-render: not one pixel may differ
  live        the live page fills the window, moves, and keeps the pace of 100 motion steps a
              second by the clock
  messages    bad queries, a frame beyond the heap and one beyond the browser's largest canvas show
              their message instead of stars
  full-screen a key and a click toggle full screen, where the cursor is hidden
  hidden      behind another tab the page neither moves nor draws, and does not catch up after;
              back in front it puts its whole picture into the canvas
  partial-puts  the live page moves through many frames putting only what changed into its canvas;
              the whole canvas read back then is kova-render's frame of that step, not one pixel
              differing
  device-pixels  at two device pixels per CSS pixel the canvas has the window's device pixels,
              starts again at a new window size and shows a message beyond 32767 of them or
              beyond the browser's largest canvas, where it stops drawing
  modes       a seed alone plays live from that seed, at every size; a size or a frame stills it
  far-frame   on the way to a still frame hours away the page shows its progress and takes keys
  without-module  opened from a file or with scripts off, the page says why it shows no stars
  requests    no file the page asks for is missing; its icon is the star
"""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from drivers.chromium import TIMEOUT, decode_png, default_program, site_and_browser  # noqa: E402
from harness import Failure, poll  # noqa: E402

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
    # Within the heap, beyond the 268,435,456 pixels of Chromium's largest canvas.
    ("width=16385&height=16384", "This browser cannot hold a canvas of 16385 x 16384 pixels."),
    ("width=32767&height=8193", "This browser cannot hold a canvas of 32767 x 8193 pixels."),
    ("width=20000&height=13500", "This browser cannot hold a canvas of 20000 x 13500 pixels."),
]

# query, the page's state, the seed it starts from (None: any)
MODES = [
    ("", "running", None),
    ("seed=7", "running", 7),
    ("seed=0xDEADBEEF", "running", 0xDEADBEEF),
    ("frames=3", "still", None),
    ("seed=7&frames=3", "still", 7),
    ("width=64&height=48", "still", None),
]

# width, height, seed of the live page read back after some frames of partial puts, and whether
# its canvas can hand its control to the page's worker (if not, the page draws into it itself)
PARTIAL_PUTS = [(640, 360, 7, True), (801, 451, 0xDEADBEEF, True), (801, 451, 0xDEADBEEF, False)]
WITHOUT_HANDOVER = "delete HTMLCanvasElement.prototype.transferControlToOffscreen"
# A canvas handed over has no context of its own.
HANDED_OVER = "(() => { try { return !stars.getContext('2d'); } catch (e) { return true; } })()"
PARTIAL_FRAMES = 150  # drawings before the canvas is read back

FAR_FRAME = 2147483647
NEAR_FRAME = 1000000  # seconds away at 320 x 200: beyond the page's moment, well within TIMEOUT
PROGRESS = re.compile(r"Moving the stars to frame 2147483647: (\d+\.\d\d) % of the way, "
                      r"about (\d+ h )?\d+ (min|s) more\.")

# how the page is opened, and what it says instead of stars
WITHOUT_MODULE = [
    ("from a file", "Opened as a file, this page cannot load its module: serve its folder over "
     "http (python3 -m http.server in it) and open http://127.0.0.1:8000/ instead."),
    ("with scripts off", "KOVA draws its stars with JavaScript, which is off for this page: "
     "allow scripts for it to see them."),
]


def wait_for(what, condition, timeout=TIMEOUT):
    return poll(condition, timeout, what, interval=0.05)


def open_page(browser, url):
    """Opens the page and returns its state once it has one: it no longer loads or moves the
    stars towards a still frame."""
    browser.navigate(url, "window.kova !== undefined && "
                          "!['loading', 'reaching'].includes(kova.state)")
    return browser.evaluate("kova.state")


def press_key(browser):
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent",
                     {"type": kind, "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65})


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
        state = open_page(browser, f"{url}?width={width}&height={height}&seed={seed}&frames={frames}")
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
    state = open_page(browser, url)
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
    if open_page(browser, url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    wait_for("motion", lambda: browser.evaluate("kova.draws") > 1)
    # Another tab in front hides the page.
    page_session, browser.session = browser.session, None
    tab = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.session = page_session
    wait_for("the page hidden", lambda: browser.evaluate("document.visibilityState") == "hidden")
    probe = "[kova.steps, kova.draws, performance.now(), kova.wholePuts]"
    steps0, draws0, t0, whole0 = browser.evaluate(probe)
    wait_for("a second", lambda: browser.evaluate("performance.now()") >= t0 + 1000)
    steps1, draws1, t1, _ = browser.evaluate(probe)
    browser.session = None
    browser.call("Target.closeTarget", {"targetId": tab})
    browser.session = page_session
    wait_for("the page visible", lambda: browser.evaluate("document.visibilityState") == "visible")
    wait_for("motion again", lambda: browser.evaluate("kova.steps") > steps1)
    steps2, draws2, t2, whole2 = browser.evaluate(probe)
    print(f"hidden for {t1 - t0:.0f} ms: {steps1 - steps0} steps, {draws1 - draws0} drawings; "
          f"visible again: {steps2 - steps1} steps in {t2 - t1:.0f} ms, "
          f"{whole2 - whole0} of {draws2 - draws1} pictures put whole")
    failures = []
    if (steps1, draws1) != (steps0, draws0):
        failures.append(f"hidden, the page made {steps1 - steps0} steps and "
                        f"{draws1 - draws0} drawings")
    # Visible again it goes on from where it was, without the steps of the hidden time.
    if steps2 - steps1 > (t2 - t1) / 10 + 20:
        failures.append(f"visible again, it caught up {steps2 - steps1} steps")
    # What the canvas kept meanwhile is not known: the first picture after is put whole.
    if whole2 - whole0 != 1:
        failures.append(f"visible again, {whole2 - whole0} pictures put whole, not one")
    return failures


# The live canvas's pixels as base64 RGB, read back with getImageData where the page draws, with
# the counters of that picture.
CANVAS_PICTURE = """kova.picture().then((p) => {
  let text = '';
  for (let i = 0; i < p.rgb.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, p.rgb.subarray(i, i + 0x8000));
  }
  return [p.draws, p.steps, p.wholePuts, btoa(text)];
})"""


def case_partial_puts(browser, url, args):
    failures = []
    for width, height, seed, handover in PARTIAL_PUTS:
        name = f"{width} x {height}, seed {seed}, drawn {'by the worker' if handover else 'here'}"
        browser.viewport(width, height)
        script = None if handover else browser.call(
            "Page.addScriptToEvaluateOnNewDocument", {"source": WITHOUT_HANDOVER})["identifier"]
        state = open_page(browser, f"{url}?seed={seed}")
        if script:
            browser.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})
        if state != "running":
            failures.append(f"{name}: the live page is {browser.evaluate('kova.state')}")
            continue
        if browser.evaluate(HANDED_OVER) != handover:
            failures.append(f"{name}: the canvas is {'not ' if handover else ''}handed over")
        wait_for(f"{PARTIAL_FRAMES} drawings",
                 lambda: browser.evaluate("kova.draws") >= PARTIAL_FRAMES)
        draws, steps, whole, rgb = browser.evaluate(CANVAS_PICTURE, wait_for_promise=True)
        rgb = base64.b64decode(rgb)
        reference = os.path.join(args.work, f"partial-{width}x{height}.png")
        subprocess.run([args.render, "--width", str(width), "--height", str(height), "--seed",
                        str(seed), "--frames", str(steps + 1), "--out", reference, "--quiet"],
                       check=True)
        with open(reference, "rb") as f:
            expected = decode_png(f.read())
        differ = differing_pixels((width, height, rgb), expected)
        print(f"{name}: {draws} drawings, {whole} put whole, read back at step {steps}: "
              f"{differ} pixels differ")
        if differ:
            failures.append(f"{name}, step {steps}: {differ} of {width * height} pixels differ")
        if whole != 1:
            failures.append(f"{name}: {whole} of {draws} pictures put whole, not the first only")
    return failures


def message_shown(browser):
    return browser.evaluate(
        "[kova.state, message.textContent, !message.hidden && message.offsetHeight > 0, "
        "getComputedStyle(stars).visibility === 'hidden']")


def case_messages(browser, url, args):
    failures = []
    browser.viewport(640, 360)
    for query, text in BAD_QUERIES:
        open_page(browser, f"{url}?{query}")
        shown = message_shown(browser)
        print(f"?{query}: {shown}")
        if shown != ["message", text, True, True]:
            failures.append(f"?{query}: {shown}, expected the message {text!r} instead of stars")
    return failures


def case_device_pixels(browser, url, args):
    """In a browser of two device pixels per CSS pixel."""
    failures = []
    browser.viewport(500, 300, 0)
    if open_page(browser, url) != "running":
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
    # Within 32767 a side, beyond the browser's largest canvas: the message, and no more drawing.
    browser.viewport(8200, 8213, 0)
    text = "This browser cannot hold a canvas of 16400 x 16426 pixels."
    try:
        wait_for("the canvas message",
                 lambda: message_shown(browser) == ["message", text, True, True])
        draws, t0 = browser.evaluate("[kova.draws, performance.now()]")
        wait_for("half a second", lambda: browser.evaluate("performance.now()") >= t0 + 500)
        if browser.evaluate("kova.draws") != draws:
            failures.append("a window of 16400 x 16426 device pixels: the page goes on drawing")
    except Failure:
        failures.append(f"a window of 16400 x 16426 device pixels: {message_shown(browser)}")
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
    if open_page(browser, url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    state = "[document.fullscreenElement !== null, getComputedStyle(stars).cursor]"

    def key():
        press_key(browser)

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


def case_modes(browser, url, args):
    """A seed alone plays the stars live from it, at every size; a size or a frame stills them."""
    failures = []
    browser.viewport(320, 200)
    for query, state, seed in MODES:
        shown = [open_page(browser, f"{url}?{query}" if query else url),
                 browser.evaluate("kova.seed")]
        print(f"?{query}: {shown}")
        if shown[0] != state or (seed is not None and shown[1] != seed):
            failures.append(f"?{query}: the page is {shown[0]} from the seed {shown[1]}, "
                            f"expected {state}" + (f" from {seed}" if seed is not None else ""))
            continue
        if state == "running":
            steps = browser.evaluate("kova.steps")
            try:
                wait_for("motion", lambda: browser.evaluate("kova.steps") > steps + 10)
            except Failure:
                failures.append(f"?{query}: the stars do not move")
    # A new size starts again from the chosen seed.
    open_page(browser, f"{url}?seed=7")
    starts = browser.evaluate("kova.starts")
    browser.viewport(300, 180)
    try:
        wait_for("the new size", lambda: browser.evaluate("kova.starts") == starts + 1)
        shown = browser.evaluate("[kova.width, kova.height, kova.seed]")
        if shown != [300, 180, 7]:
            failures.append(f"?seed=7 after a resize to 300 x 180: {shown}")
    except Failure:
        failures.append("?seed=7: no start at the new size")
    return failures


def case_far_frame(browser, url, args):
    """A still frame hours away: the page says how far it has got and still answers keys."""
    browser.viewport(640, 360)
    browser.navigate(f"{url}?frames={FAR_FRAME}", "window.kova !== undefined")
    shown = "[kova.state, message.textContent, !message.hidden && message.offsetHeight > 0, " \
            "getComputedStyle(stars).visibility, kova.progress]"
    try:
        wait_for("the progress", lambda: browser.evaluate("kova.state") == "reaching", timeout=15)
    except Failure:
        return [f"?frames={FAR_FRAME} after 15 s: {browser.evaluate(shown)}"]
    first = browser.evaluate(shown)
    t0 = browser.evaluate("performance.now()")
    wait_for("a second and a half", lambda: browser.evaluate("performance.now()") >= t0 + 1500)
    second = browser.evaluate(shown)
    print(f"progress {first} then {second}")
    failures = []
    for line in (first, second):
        if line[0] != "reaching" or not PROGRESS.fullmatch(line[1]) or not line[2] or \
                line[3] != "hidden":
            failures.append(f"?frames={FAR_FRAME}: {line}")
    if not 0 < first[4] < second[4] < 1:
        failures.append(f"?frames={FAR_FRAME}: progress {first[4]} then {second[4]}")
    press_key(browser)
    try:
        wait_for("full screen", lambda: browser.evaluate("document.fullscreenElement !== null"),
                 timeout=5)
    except Failure:
        failures.append(f"?frames={FAR_FRAME}: a key does not reach the page")

    # A frame a few seconds away: the progress gives way to the picture.
    query = f"?width=320&height=200&seed=3&frames={NEAR_FRAME}"
    browser.navigate(url + query, "window.kova !== undefined")
    states = set()
    wait_for("the still frame", lambda: states.add(browser.evaluate("kova.state")) or
             "still" in states or "message" in states)
    last = browser.evaluate(shown)
    print(f"{query}: states {sorted(states)}, then {last}")
    if last[0] != "still" or last[2] or last[3] != "visible" or last[4] != 1:
        failures.append(f"{query}: {last} at the end")
    return failures


def case_without_module(browser, url, args):
    """Where the page's module cannot run, the page says why instead of staying black."""
    failures = []
    browser.viewport(640, 360)
    for how, text in WITHOUT_MODULE:
        if how == "from a file":
            page = "file://" + os.path.join(os.path.abspath(args.site), "index.html")
        else:
            browser.call("Emulation.setScriptExecutionDisabled", {"value": True})
            page = url
        browser.navigate(page, "document.readyState === 'complete'")
        shown = browser.evaluate("document.body.innerText.trim()")
        lit = lit_pixels(browser.screenshot(640, 360))
        print(f"{how}: {shown!r}, {lit} lit pixels")
        if shown != text or not lit:
            failures.append(f"{how}: the page shows {shown!r} ({lit} lit pixels), "
                            f"expected {text!r}")
        browser.call("Emulation.setScriptExecutionDisabled", {"value": False})
    return failures


def case_requests(browser, url, args):
    """Every file the live and the still page ask for is there, the star of an icon too."""
    browser.viewport(320, 200)
    if open_page(browser, url) != "running":
        return [f"the live page is {browser.evaluate('kova.state')}"]
    open_page(browser, f"{url}?width=64&height=48&frames=2")
    wait_for("the icon asked for",
             lambda: any(path == "/favicon.ico" for path, _ in args.served.answered), timeout=15)
    answered = list(args.served.answered)
    print(f"answered: {answered}")
    failures = [f"{path}: {status}" for path, status in answered if status >= 400]
    icon = browser.evaluate("fetch('favicon.ico').then((r) => r.arrayBuffer())"
                            ".then((b) => Array.from(new Uint8Array(b, 0, 6)))", True)
    if icon != [0, 0, 1, 0, 1, 0]:
        failures.append(f"favicon.ico starts with {icon}, not an icon of one picture")
    return failures


# name: what it runs, and the browser's own flags
CASES = {
    "still": (case_still, []),
    "live": (case_live, []),
    "messages": (case_messages, []),
    "full-screen": (case_full_screen, []),
    "hidden": (case_hidden, []),
    "partial-puts": (case_partial_puts, []),
    "device-pixels": (case_device_pixels, ["--force-device-scale-factor=2"]),
    "modes": (case_modes, []),
    "far-frame": (case_far_frame, []),
    "without-module": (case_without_module, []),
    "requests": (case_requests, []),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--site")
    parser.add_argument("--render")
    parser.add_argument("--work")
    parser.add_argument("--chromium", default=default_program())
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not (args.case and args.site and args.render and args.work):
        parser.error("--case, --site, --render and --work are needed")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    run, flags = CASES[args.case]
    try:
        with site_and_browser(args.site, args.chromium, args.work, flags) as (site, browser):
            args.served = site
            failures = run(browser, site.url, args)
    except Failure as error:
        failures = [str(error)]
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{args.case}: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
