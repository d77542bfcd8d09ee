#!/usr/bin/env python3
"""Writes kova.ico: one 32 x 32 picture in 16 colours of a star as the saver draws it, a blue glow
with a spray of rays and a dark core. Run it again after changing the picture; the build uses the
committed file. Plain Python, so the same bytes come out everywhere."""

import math
import struct
import sys

SIZE = 32
COLOURS = 16


def palette():
    # Black through the glow's blue to a pale blue-white, as the additive glow brightens.
    entries = []
    for i in range(COLOURS):
        t = i / (COLOURS - 1)
        red = min(255, int(40 * 2 * t) if t < 0.5 else int(40 + 215 * (t - 0.5) * 2 * 0.8))
        green = min(255, int(128 * 2 * t) if t < 0.5 else int(128 + 127 * (t - 0.5) * 2 * 0.9))
        blue = min(255, int(255 * min(1.0, 1.6 * t)))
        entries.append((red, green, blue))
    return entries


def brightness(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    glow = max(0.0, 1.0 - r / 15.5) ** 2.2
    angle = math.atan2(dy, dx)
    rays = (abs(math.cos(4 * angle)) ** 40) * max(0.0, 1.0 - r / 16.5) * 0.9
    rays += (abs(math.cos(4 * angle + math.pi / 4)) ** 60) * max(0.0, 1.0 - r / 11.0) * 0.5
    value = min(1.0, glow + rays)
    if r < 2.2:
        value *= 0.25  # the core
    return value


def xor_rows():
    rows = []
    for y in range(SIZE):
        indices = [min(COLOURS - 1, int(brightness(x, y) * (COLOURS - 1) + 0.5)) for x in range(SIZE)]
        rows.append(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, SIZE, 2)))
    return rows


def icon_bytes():
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 0, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette())
    pixels = b"".join(reversed(xor_rows()))  # bottom-up
    mask = bytes(SIZE // 8 * SIZE)  # every pixel opaque
    image = header + colours + pixels + mask
    assert len(image) == 744
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, COLOURS, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "kova.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes())
