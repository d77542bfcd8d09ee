#!/usr/bin/env python3
"""The WebAssembly frame's cost inside headless Chromium.

web_bench.py --site DIR [--width W] [--height H] [--frames N] [--chromium PROGRAM]

Serves DIR (the web build's site/) on 127.0.0.1, loads the module in the page and times, after
1000 frames of motion as kova-bench does, N frames (default 2000) in batches of 20: the frame
drawn and turned into the canvas's RGBA picture, with its motion step, and apart from that the
copy of the picture onto a canvas (putImageData). The page's clock counts in tenths of a
millisecond, so each figure is a batch's mean; medians and 99th percentiles are over batches.
"""
import argparse
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from drivers.chromium import default_program, site_and_browser  # noqa: E402

BATCH = 20

TIMING = """(async () => {
  const m = await (await import('./kova-web.mjs')).default();
  if (m._kova_start(%(width)d, %(height)d, 1) !== 0) return 'no frame';
  m._kova_advance(1000);
  const canvas = document.createElement('canvas');
  canvas.width = %(width)d;
  canvas.height = %(height)d;
  const context = canvas.getContext('2d', { alpha: false });
  const frames = [], copies = [];
  let image = null;
  for (let b = 0; b < %(batches)d; ++b) {
    let t = performance.now();
    let pointer = 0;
    for (let k = 0; k < %(batch)d; ++k) {
      pointer = m._kova_draw();
      m._kova_advance(1);
    }
    frames.push((performance.now() - t) / %(batch)d);
    if (!image || image.data.buffer !== m.HEAPU8.buffer) {
      const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, pointer, %(width)d * %(height)d * 4);
      image = new ImageData(pixels, %(width)d, %(height)d);
    }
    t = performance.now();
    for (let k = 0; k < %(batch)d; ++k) context.putImageData(image, 0, 0);
    copies.push((performance.now() - t) / %(batch)d);
  }
  m._kova_stop();
  return JSON.stringify({ frames, copies });
})()"""


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--chromium", default=default_program())
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="kova-web-bench-") as work:
        with site_and_browser(args.site, args.chromium, work) as (site, browser):
            # Any page of the site gives the module's origin; a query it refuses draws nothing.
            browser.navigate(f"{site.url}?bench", "window.kova && kova.state === 'message'")
            script = TIMING % {"width": args.width, "height": args.height,
                               "batches": max(1, args.frames // BATCH), "batch": BATCH}
            value = browser.evaluate(script, wait_for_promise=True)
            version = browser.call("Browser.getVersion")["product"]
    if not value or not value.startswith("{"):
        print(f"web_bench: {value}", file=sys.stderr)
        return 1
    times = json.loads(value)
    print(f"{version}, {args.width} x {args.height}, {len(times['frames']) * BATCH} frames after "
          f"1000, ms per frame (batches of {BATCH}):")
    for name, key in (("frame, RGBA picture and motion", "frames"), ("putImageData", "copies")):
        print(f"  {name:32} median {quantile(times[key], 0.5):.3f}  p99 "
              f"{quantile(times[key], 0.99):.3f}  worst {max(times[key]):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
