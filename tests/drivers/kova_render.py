"""kova-render, the frames every front end must show: each drawn once per size, seed and frame into
a BMP in a work folder, and read back as top-down RGB bytes."""
import os
import subprocess


def read_bmp(path):
    """kova-render's 24-bit bottom-up BMP as (width, height, top-down RGB bytes)."""
    with open(path, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little', signed=True)
    height = int.from_bytes(data[22:26], 'little', signed=True)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(data[offset + y * stride: offset + y * stride + width * 3])
        row[0::3], row[2::3] = row[2::3], row[0::3]
        rows.append(bytes(row))
    return width, height, b''.join(rows)


def differing(a, b):
    """The number of pixels in which two RGB pictures of one size differ; -1 for other sizes."""
    if len(a) != len(b):
        return -1
    if a == b:
        return 0
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def rendered_frame(render, work, width, height, seed, frames):
    """kova-render's frame `frames` of `seed` at width x height, as read_bmp gives it; drawn
    once into `work` and read from there after."""
    path = os.path.join(work, f'expected-{width}x{height}-{seed}-{frames}.bmp')
    if not os.path.exists(path):
        subprocess.run([render, '--width', str(width), '--height', str(height), '--seed', str(seed),
                        '--frames', str(frames), '--out', path, '--quiet'], check=True)
    return read_bmp(path)
