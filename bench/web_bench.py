#!/usr/bin/env python3
"""The web page's cost in headless Chromium, beside a blank page and a video of the same frames.

web_bench.py --site DIR --render KOVA-RENDER [--before DIR] [--work DIR] [--width W] [--height H]
             [--seconds S] [--warm-up S] [--runs N] [--only NAME,...] [--chromium PROGRAM]

Each contender is shown alone in a fresh headless Chromium whose window is W x H (default
1920 x 1080) for S seconds (default 20) after a warm-up (default 5 s), and the CPU time of all the
browser's processes over those seconds is read from /proc: a blank page; the floor, a canvas of
the window's size into which one pixel is put every frame (what the browser spends on showing a
changing canvas whatever is drawn into it); the worker's floor, the same with the canvas handed
over to a worker that puts the pixel (as the live page's canvas is); the live page of DIR
(?seed=1); with --before, the live page of another build's site (say, one of the main branch); and
the same star field as a video in a <video> element, looping: kova-render --seed 1 --fps 100
--y4m, taken at 60 frames a second by ffmpeg, as VP9 in WebM and as H.264 in MP4 (made once into
the work folder, default build/web/bench). The runs are interleaved, every contender once a round,
and each figure is the median of the rounds (default 3).

For the live pages it also reads, from the page's own counters, the frames shown and the motion
steps taken per second and where the page's time per frame goes: the frame drawn, its conversion
into the canvas's RGBA picture and the put of what changed into the canvas. The page is then
served isolated from other origins, so that its clock counts in microseconds.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from drivers.chromium import ISOLATED, Browser, Site, default_program  # noqa: E402

VIDEO_STEPS = 1000  # ten seconds of the saver's motion, looped
VIDEO_PAGE = """<!DOCTYPE html>
<html><head><style>html, body { margin: 0; height: 100%%; background: #000; overflow: hidden; }
video { display: block; width: 100vw; height: 100vh; }</style></head>
<body><video src="%s" autoplay muted loop playsinline></video></body></html>
"""
# The floor: a canvas of the window's size in which one pixel changes every frame, as the page's
# canvas is given.
FLOOR_PAGE = """<!DOCTYPE html>
<html><head><style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { display: block; width: 100vw; height: 100vh; }</style></head>
<body><canvas></canvas><script>
const canvas = document.querySelector('canvas');
canvas.width = Math.round(innerWidth * devicePixelRatio);
canvas.height = Math.round(innerHeight * devicePixelRatio);
const context = canvas.getContext('2d', { alpha: false });
const pixel = new ImageData(new Uint8ClampedArray([0, 0, 0, 255]), 1, 1);
window.frames_put = 0;
function tick() {
  pixel.data[2] = ++window.frames_put & 255;
  context.putImageData(pixel, 0, 0);
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
</script></body></html>
"""
# The floor of a canvas drawn by a worker, as the live page's is: the canvas hands its control to
# an OffscreenCanvas in a worker, which puts one pixel every frame.
WORKER_FLOOR_PAGE = """<!DOCTYPE html>
<html><head><style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { display: block; width: 100vw; height: 100vh; }</style></head>
<body><canvas></canvas><script>
const canvas = document.querySelector('canvas');
const offscreen = canvas.transferControlToOffscreen();
const worker = new Worker(URL.createObjectURL(new Blob([`
onmessage = ({ data }) => {
  const canvas = data.canvas;
  canvas.width = data.width;
  canvas.height = data.height;
  const context = canvas.getContext('2d', { alpha: false });
  const pixel = new ImageData(new Uint8ClampedArray([0, 0, 0, 255]), 1, 1);
  let put = 0;
  function tick() {
    pixel.data[2] = ++put & 255;
    context.putImageData(pixel, 0, 0);
    if (put === 1) postMessage(put);
    requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
};`], { type: 'text/javascript' })));
window.frames_put = 0;
worker.onmessage = ({ data }) => { window.frames_put = data; };
worker.postMessage({ canvas: offscreen, width: Math.round(innerWidth * devicePixelRatio),
                     height: Math.round(innerHeight * devicePixelRatio) }, [offscreen]);
</script></body></html>
"""
# name, file, ffmpeg's encoder options
VIDEOS = [
    ("VP9 video", "kova.webm", ["-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "-row-mt", "1",
                                "-deadline", "good", "-cpu-used", "4"]),
    ("H.264 video", "kova.mp4", ["-c:v", "libx264", "-preset", "medium", "-crf", "23",
                                 "-movflags", "+faststart"]),
]
PAGE_COUNTERS = "JSON.stringify([performance.now(), kova.steps, kova.draws, kova.spent || null])"


def make_pages(render, width, height, work):
    with open(os.path.join(work, "floor.html"), "w") as f:
        f.write(FLOOR_PAGE)
    with open(os.path.join(work, "worker-floor.html"), "w") as f:
        f.write(WORKER_FLOOR_PAGE)
    for _, name, options in VIDEOS:
        path = os.path.join(work, f"{width}x{height}-{name}")
        with open(path + ".html", "w") as f:
            f.write(VIDEO_PAGE % os.path.basename(path))
        if os.path.exists(path):
            continue
        print(f"web_bench: encoding {path}", file=sys.stderr, flush=True)
        frames = subprocess.Popen([render, "--width", str(width), "--height", str(height),
                                   "--seed", "1", "--frames", str(VIDEO_STEPS), "--fps", "100",
                                   "--y4m", "-", "--quiet"], stdout=subprocess.PIPE)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "yuv4mpegpipe", "-i", "-",
                        "-vf", "fps=60", "-pix_fmt", "yuv420p", "-threads", "4", *options,
                        path + ".part" + os.path.splitext(name)[1]], stdin=frames.stdout,
                       check=True)
        frames.stdout.close()
        if frames.wait():
            raise SystemExit(f"web_bench: {render} failed")
        os.rename(path + ".part" + os.path.splitext(name)[1], path)


def cpu_by_kind(browser):
    """{kind: CPU seconds}, with the renderers' main threads as "renderer main"."""
    kinds = {}
    for kind, seconds, threads in browser.processes().values():
        kinds[kind] = kinds.get(kind, 0) + seconds
        if kind == "renderer":
            kinds["renderer main"] = kinds.get("renderer main", 0) + threads.get("main", 0)
    return kinds


def measure(args, profile_root, url, ready, counters):
    """{what: figure} for one contender: CPU in % of a core by kind of process, and for a page
    with counters its frames and steps per second and its ms per frame."""
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=profile_root)
    browser = Browser(args.chromium, profile, ["--autoplay-policy=no-user-gesture-required"],
                      os.path.join(args.work, "chromium.log"))
    try:
        browser.viewport(args.width, args.height)
        browser.navigate(url, ready)
        time.sleep(args.warm_up)
        t0, cpu0 = time.monotonic(), cpu_by_kind(browser)
        page0 = browser.evaluate(counters) if counters else None
        time.sleep(args.seconds)
        t1, cpu1 = time.monotonic(), cpu_by_kind(browser)
        page1 = browser.evaluate(counters) if counters else None
    finally:
        browser.close()
    span = t1 - t0
    # A process that started within the stretch counts from nothing.
    figures = {kind: 100 * (cpu1[kind] - cpu0.get(kind, 0)) / span for kind in cpu1}
    figures["all"] = sum(v for k, v in figures.items() if k != "renderer main")
    if counters:
        (n0, steps0, draws0, spent0), (n1, steps1, draws1, spent1) = (
            json.loads(page0), json.loads(page1))
        seconds = (n1 - n0) / 1000
        draws = draws1 - draws0
        figures["frames/s"] = draws / seconds
        figures["steps/s"] = (steps1 - steps0) / seconds
        if spent0:
            for key in spent1:
                figures[f"{key} per frame"] = (spent1[key] - spent0[key]) / max(1, draws)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--before")
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", default=os.path.join("build", "web", "bench"))
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warm-up", type=float, default=5)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--chromium", default=default_program())
    parser.add_argument("--only", help="the contenders to show, by the table's names")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    make_pages(args.render, args.width, args.height, args.work)

    sites = {"page": Site(args.site, ISOLATED), "pages": Site(args.work)}
    if args.before:
        sites["before"] = Site(args.before, ISOLATED)
    page_ready = "window.kova && kova.state === 'running' && kova.draws > 0"
    contenders = [("blank page", "about:blank", "true", None),
                  ("the floor", sites["pages"].url + "floor.html", "window.frames_put > 0", None),
                  ("the worker's floor", sites["pages"].url + "worker-floor.html",
                   "window.frames_put > 0", None),
                  ("the page", sites["page"].url + "?seed=1", page_ready, PAGE_COUNTERS)]
    if args.before:
        contenders.append(("the page before", sites["before"].url + "?seed=1", page_ready,
                           PAGE_COUNTERS))
    for name, video, _ in VIDEOS:
        playing = ("document.querySelector('video') && "
                   "document.querySelector('video').currentTime > 0.5")
        contenders.append((name, f"{sites['pages'].url}{args.width}x{args.height}-{video}.html",
                           playing, None))
    if args.only:
        contenders = [c for c in contenders if c[0] in args.only.split(",")]
    results = {c[0]: [] for c in contenders}
    try:
        with tempfile.TemporaryDirectory(prefix="kova-web-bench-", dir=args.work) as profiles:
            for run in range(args.runs):
                for name, url, ready, counters in contenders:
                    figures = measure(args, profiles, url, ready, counters)
                    results[name].append(figures)
                    print(f"web_bench: round {run + 1}, {name}: all {figures['all']:.1f} %",
                          file=sys.stderr, flush=True)
    finally:
        for site in sites.values():
            site.close()

    def median(name, key):
        values = [r[key] for r in results[name] if key in r]
        return statistics.median(values) if values else None

    print(f"Headless Chromium, a {args.width} x {args.height} window, {args.seconds:g} s after "
          f"{args.warm_up:g} s, medians of {args.runs} interleaved rounds; CPU in % of a core:")
    print()
    print("| shown | all processes | renderer | its main thread | GPU process | browser "
          "| frames/s | steps/s | ms per frame: frame, conversion, put |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in results:
        def cell(key, form="{:.1f}"):
            value = median(name, key)
            return form.format(value) if value is not None else ""
        split = ", ".join(cell(f"{k} per frame", "{:.3f}") for k in ("frame", "conversion", "put"))
        print(f"| {name} | {cell('all')} | {cell('renderer')} | {cell('renderer main')} | "
              f"{cell('gpu-process')} | {cell('browser')} | {cell('frames/s')} | "
              f"{cell('steps/s')} | {split if median(name, 'frame per frame') else ''} |")
    page = median("the page", "all") if "the page" in results else None
    print()
    for other in ("the floor", "the worker's floor", "the page before", "VP9 video", "H.264 video"):
        if page and other in results and median(other, "all"):
            print(f"the page / {other}: {page / median(other, 'all'):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
