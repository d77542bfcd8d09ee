// Horizontal runs, colour ramps, rectangles and discs.
#include "surface/dib_image.h"

#include <cstddef>

#include "surface/pixel_math.h"

int CDibImage::ClipRun(int64_t x0, int64_t x1, int64_t y, int* lo, int* hi) const
{
    if (!IsDrawable() || y < 0 || y >= m_height)
        return 0;
    int64_t left = x0 < x1 ? x0 : x1;
    if (left >= m_width)
        return 0;
    int64_t right = x0 < x1 ? x1 : x0;
    if (right < 0)
        return 0;
    *lo = left < 0 ? 0 : static_cast<int>(left);
    *hi = right >= m_width ? m_width - 1 : static_cast<int>(right);
    return 1;
}

namespace {

// count pixels of `bytes` bytes from p set to one colour: a plain byte fill when every byte of a
// pixel is the same, as black always is (the fourth byte of a 4-byte pixel is 0).
void FillPixels(unsigned char* p, size_t count, int bytes, int r, int g, int b)
{
    unsigned char blue = static_cast<unsigned char>(b);
    unsigned char green = static_cast<unsigned char>(g);
    unsigned char red = static_cast<unsigned char>(r);
    if (blue == green && green == red && (bytes == 3 || blue == 0)) {
        FillBytes(p, blue, bytes * count);
        return;
    }
    for (; count; --count, p += bytes) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
}

}  // namespace

void CDibImage::FillRun(int64_t x0, int64_t x1, int64_t y, int r, int g, int b)
{
    int lo, hi;
    if (!ClipRun(x0, x1, y, &lo, &hi))
        return;
    int bytes = PixelBytes();
    FillPixels(Row(static_cast<int>(y)) + bytes * static_cast<ptrdiff_t>(lo),
               static_cast<size_t>(hi - lo) + 1, bytes, r, g, b);
}

void CDibImage::FillHLine(int x0, int x1, int y, int r, int g, int b)
{
    FillRun(x0, x1, y, r, g, b);
}

void CDibImage::AddHLine(int x0, int x1, int y, int r, int g, int b)
{
    int lo, hi;
    if (!ClipRun(x0, x1, y, &lo, &hi))
        return;
    int bytes = PixelBytes();
    unsigned char* p = Row(y) + bytes * static_cast<ptrdiff_t>(lo);
    for (int x = lo; x <= hi; ++x, p += bytes) {
        p[0] = AddSaturated(p[0], b);
        p[1] = AddSaturated(p[1], g);
        p[2] = AddSaturated(p[2], r);
    }
}

static int Mean(int c0, int c1)
{
    return static_cast<int>((static_cast<int64_t>(c0) + c1) / 2);
}

// The ramp's value at x0 + k on a ramp of n = x1 - x0 steps, rounded toward the value at x0.
static int RampValue(int c0, int c1, int64_t k, int64_t n)
{
    return static_cast<int>(c0 + ScaleTrunc(k, static_cast<int64_t>(c1) - c0, n));
}

void CDibImage::AddGradientHLine(int x0, int x1, int y, int r0, int g0, int b0, int r1, int g1,
                                 int b1)
{
    int lo, hi;
    if (!ClipRun(x0, x1, y, &lo, &hi))
        return;
    int bytes = PixelBytes();
    unsigned char* p = Row(y) + bytes * static_cast<ptrdiff_t>(lo);
    if (x0 == x1) {
        p[0] = AddSaturated(p[0], Mean(b0, b1));
        p[1] = AddSaturated(p[1], Mean(g0, g1));
        p[2] = AddSaturated(p[2], Mean(r0, r1));
        return;
    }
    // Anchored at the given ends, not the clipped ones, so clipping never changes a visible pixel.
    int64_t n = static_cast<int64_t>(x1) - x0;
    for (int x = lo; x <= hi; ++x, p += bytes) {
        int64_t k = static_cast<int64_t>(x) - x0;
        p[0] = AddSaturated(p[0], RampValue(b0, b1, k, n));
        p[1] = AddSaturated(p[1], RampValue(g0, g1, k, n));
        p[2] = AddSaturated(p[2], RampValue(r0, r1, k, n));
    }
}

void CDibImage::FillRect(int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int top = y0 < y1 ? y0 : y1;
    if (top >= m_height)
        return;
    int bottom = y0 < y1 ? y1 : y0;
    if (bottom < 0)
        return;
    if (top < 0)
        top = 0;
    if (bottom > m_height - 1)
        bottom = m_height - 1;
    // Every row clips the same way, so the columns are clipped once, on the top row.
    int lo, hi;
    if (!ClipRun(x0, x1, top, &lo, &hi))
        return;
    size_t count = static_cast<size_t>(hi - lo) + 1;
    int bytes = PixelBytes();
    // Rows without padding that are filled whole lie back to back: one fill for all of them.
    if (count == static_cast<size_t>(m_width) && bytes * count == static_cast<size_t>(m_lineBytes)) {
        FillPixels(FirstOfRows(top, bottom), count * static_cast<size_t>(bottom - top + 1), bytes,
                   r, g, b);
        return;
    }
    for (int y = top; y <= bottom; ++y)
        FillPixels(Row(y) + bytes * static_cast<ptrdiff_t>(lo), count, bytes, r, g, b);
}

void CDibImage::FillCircle(int cx, int cy, int radius, int r, int g, int b)
{
    if (radius == 0) {
        SetPixelRGB(cx, cy, r, g, b);
        return;
    }
    if (!IsDrawable())
        return;
    // Every run lies within the radius of the centre on both axes.
    int64_t reach = radius < 0 ? -static_cast<int64_t>(radius) : radius;
    if (cy + reach < 0 || cy - reach >= m_height || cx + reach < 0 || cx - reach >= m_width)
        return;
    // The stepping sets rows cy +- inner once each, half-width outer, and rows cy +- outer again on
    // every step while inner grows. All runs of a row are centred on cx and share one colour, so
    // the row ends up as its widest run: rows cy +- outer are set once, on the last step before
    // outer shrinks. 64-bit throughout: the runs reach cx +- radius, the budget twice the radius.
    int64_t outer = radius;
    int64_t inner = 0;
    int64_t budget = 2 * static_cast<int64_t>(radius) - 1;
    int64_t step = 1;
    int64_t refill = 2 * static_cast<int64_t>(radius) - 3;
    for (;;) {
        // Rows cy +- inner only move apart and rows cy +- outer lie beyond them: once the former
        // have left the surface on both sides, nothing is left to set.
        if (cy + inner >= m_height && cy - inner < 0)
            return;
        FillRun(cx - outer, cx + outer, cy + inner, r, g, b);
        if (inner != 0)
            FillRun(cx - outer, cx + outer, cy - inner, r, g, b);
        budget -= step;
        if (budget <= 0) {
            FillRun(cx - inner, cx + inner, cy + outer, r, g, b);
            FillRun(cx - inner, cx + inner, cy - outer, r, g, b);
            if (inner >= outer - 1)
                return;
            --outer;
            budget += refill;
            refill -= 2;
        }
        step += 2;
        ++inner;
    }
}
