// Every operation as the plain loop it is defined by; speed is no concern here, only being
// obviously right.
#include "surface/reference/reference_surface.h"

#include <climits>
#include <cstddef>

namespace {

// Gate for the pixel accessors: without a block, or at a depth other than 24 or 32, they return 0
// and touch no surface memory. The line, rectangle, circle and quad loops don't test the depth
// themselves and rely on this.
int IsDrawable(const CDibImage* s)
{
    return s->m_bits && (s->m_bitsPerPixel == 24 || s->m_bitsPerPixel == 32);
}

// Where pixel (x, y) lies: 24-bit surfaces are bottom-up, three bytes a pixel; attached 32-bit
// ones top-down, four bytes a pixel.
unsigned char* PixelAt(const CDibImage* s, int x, int y)
{
    // Row 0 of a 24-bit surface 480 high is stored row 479, and row 479 is stored row 0; a 32-bit
    // surface keeps y as it is.
    int stored = s->m_bitsPerPixel == 32 ? y : s->m_height - 1 - y;
    // Widened before the multiplication, so that the offset of a row far into a large block is not
    // computed in int. The caller must have checked the coordinates: nothing here does.
    return s->m_bits + static_cast<ptrdiff_t>(stored) * s->m_lineBytes +
           static_cast<ptrdiff_t>(s->m_bitsPerPixel / 8) * x;
}

int IsInside(const CDibImage* s, int x, int y)
{
    return x >= 0 && x < s->m_width && y >= 0 && y < s->m_height;
}

// Only the top is clamped. A negative sum keeps its low eight bits: 10 + -20 is -10, stored as
// 246. AddSaturated does the same, so a clamp at 0 here would make the two differ.
unsigned char Saturate(int stored, int added)
{
    int64_t sum = static_cast<int64_t>(stored) + added;
    return sum >= 255 ? 255 : static_cast<unsigned char>(sum);
}

void Split(uint32_t color, int* r, int* g, int* b)
{
    *r = static_cast<int>(color & 0xFF);
    *g = static_cast<int>((color >> 8) & 0xFF);
    *b = static_cast<int>((color >> 16) & 0xFF);
}

void Swap(int* a, int* b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

// (a * b) / c truncated toward zero, for |a|, |b|, |c| below 2^32: the magnitudes multiply without
// loss in 64 unsigned bits.
int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    // Negating in unsigned arithmetic gives the magnitude without a signed overflow, even for the
    // lowest int64.
    uint64_t ma = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t mb = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t mc = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
    int64_t q = static_cast<int64_t>(ma * mb / mc);
    // An odd number of negative operands makes the result negative: -7 * 3 / 2 divides 21 by 2 to
    // 10 and returns -10, where a floor would give -11. c must not be 0; callers deal with runs of
    // zero length beforehand.
    return ((a < 0) != (b < 0)) != (c < 0) ? -q : q;
}

// Clips the run x0..x1 on a surface `width` wide: 1 with the inclusive ends, 0 when nothing is
// left.
int ClipToWidth(int64_t x0, int64_t x1, int width, int* lo, int* hi)
{
    // The ends may come in either order: 5 and -3 on a width of 4 become left -3, right 5, and are
    // clipped to 0..3.
    int64_t left = x0 < x1 ? x0 : x1;
    int64_t right = x0 < x1 ? x1 : x0;
    // Past this test left is below the width and right is at least 0, so the clamped ends fit an
    // int. On a refusal *lo and *hi stay unwritten.
    if (left >= width || right < 0)
        return 0;
    *lo = left < 0 ? 0 : static_cast<int>(left);
    *hi = right >= width ? width - 1 : static_cast<int>(right);
    return 1;
}

// A run whose ends may lie beyond the int range, as the disc's do.
void FillRun(CDibImage* s, int64_t x0, int64_t x1, int64_t y, int r, int g, int b)
{
    int lo, hi;
    // y is compared while still 64 bits wide; narrowed first, a row far outside could wrap round
    // into the surface.
    if (y < 0 || y >= s->m_height || !ClipToWidth(x0, x1, s->m_width, &lo, &hi))
        return;
    for (int x = lo; x <= hi; ++x)
        RefSetPixel(s, x, static_cast<int>(y), r, g, b);
}

// A corner of the destination quad with the source position that belongs to it, so that an edge
// can interpolate both together.
struct CORNER {
    int x, y, u, v;
};

}  // namespace

// Size of the pixel block for rows padded to whole 32-bit words, or one of the refusal codes. A
// 24-bit row 5 wide has 120 bits, so 4 words or 16 bytes; at depth 3 a width of 33 takes 2 words a
// plane, 6 in all.
int64_t RefCreateBlockBytes(int width, int height, int bitsPerPixel)
{
    if (bitsPerPixel != 1 && bitsPerPixel != 3 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
        bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 48)
        return REF_REFUSED_DEPTH;
    // Depth 3 is three planes of depth-1 rows.
    int64_t words = bitsPerPixel == 3 ? 3 * ((static_cast<int64_t>(width) + 31) / 32)
                                      : (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32;
    // A width of 0 or less yields no words and is refused here too. The limit on the bits of a row
    // also keeps the product below within 64 bits.
    if (words < 1 || height < 1 || 32 * words > INT_MAX)
        return REF_REFUSED_SIZE;
    return 4 * words * height;
}

// The two failures differ: on a surface that is not drawable the outputs stay untouched, while a
// position outside a drawable one sets them to 0.
int RefGetPixel(const CDibImage* s, int x, int y, int* r, int* g, int* b)
{
    if (!IsDrawable(s))
        return 0;
    *r = 0;
    *g = 0;
    *b = 0;
    if (!IsInside(s, x, y))
        return 0;
    const unsigned char* p = PixelAt(s, x, y);
    *b = p[0];
    *g = p[1];
    *r = p[2];
    return 1;
}

int RefSetPixel(CDibImage* s, int x, int y, int r, int g, int b)
{
    if (!IsDrawable(s) || !IsInside(s, x, y))
        return 0;
    unsigned char* p = PixelAt(s, x, y);
    // Components are cut to their low eight bits, not clamped: 256 is stored as 0. The fourth byte
    // of a 32-bit pixel is left alone.
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    return 1;
}

int RefAddPixel(CDibImage* s, int x, int y, int r, int g, int b)
{
    if (!IsDrawable(s) || !IsInside(s, x, y))
        return 0;
    unsigned char* p = PixelAt(s, x, y);
    p[0] = Saturate(p[0], b);
    p[1] = Saturate(p[1], g);
    p[2] = Saturate(p[2], r);
    return 1;
}

// Differences are taken in 64 bits, since two int ends can lie further apart than an int holds.
// The total counts both ends: (0,0) to (4,2) has 5 points.
void RefStepperInit(REF_STEPPER* st, int x0, int y0, int x1, int y1)
{
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    st->x = x0;
    st->y = y0;
    st->absDx = dx < 0 ? -dx : dx;
    st->absDy = dy < 0 ? -dy : dy;
    st->stepX = dx < 0 ? -1 : dx > 0 ? 1 : 0;
    st->stepY = dy < 0 ? -1 : dy > 0 ? 1 : 0;
    // Equal differences and a single point make y the major axis.
    st->yMajor = st->absDx > st->absDy ? 0 : 1;
    st->total = (st->yMajor ? st->absDy : st->absDx) + 1;
    st->error = 0;
    st->count = 0;
}

// From (0,0) to (4,2) x is major and the error grows by 2 a step, giving (0,0), (1,0), (2,1),
// (3,1), (4,2). The minor difference never exceeds the major one, so one subtraction is enough to
// bring the error back below it. After the last point it returns 0 and leaves *x and *y as they
// were.
int RefStepperNext(REF_STEPPER* st, int* x, int* y)
{
    ++st->count;
    if (st->count > st->total)
        return 0;
    *x = static_cast<int>(st->x);
    *y = static_cast<int>(st->y);
    // The error starts at 0: the minor coordinate moves once it has reached the major difference.
    if (st->yMajor) {
        st->y += st->stepY;
        st->error += st->absDx;
        if (st->error >= st->absDy) {
            st->error -= st->absDy;
            st->x += st->stepX;
        }
    } else {
        st->x += st->stepX;
        st->error += st->absDy;
        if (st->error >= st->absDx) {
            st->error -= st->absDx;
            st->y += st->stepY;
        }
    }
    return 1;
}

void RefFillHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b)
{
    FillRun(s, x0, x1, y, r, g, b);
}

void RefAddHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b)
{
    int lo, hi;
    if (y < 0 || y >= s->m_height || !ClipToWidth(x0, x1, s->m_width, &lo, &hi))
        return;
    for (int x = lo; x <= hi; ++x)
        RefAddPixel(s, x, y, r, g, b);
}

void RefAddGradientHLine(CDibImage* s, int x0, int x1, int y, int r0, int g0, int b0, int r1,
                         int g1, int b1)
{
    int lo, hi;
    if (y < 0 || y >= s->m_height || !ClipToWidth(x0, x1, s->m_width, &lo, &hi))
        return;
    // A single pixel takes the mean of both colours, truncated; the ramp below would divide by n =
    // 0.
    if (x0 == x1) {
        RefAddPixel(s, x0, y, static_cast<int>((static_cast<int64_t>(r0) + r1) / 2),
                       static_cast<int>((static_cast<int64_t>(g0) + g1) / 2),
                       static_cast<int>((static_cast<int64_t>(b0) + b1) / 2));
        return;
    }
    int64_t n = static_cast<int64_t>(x1) - x0;
    for (int x = lo; x <= hi; ++x) {
        // Counted from x0, not from the clipped start, so clipping does not shift the colours.
        // With x0 = 10 and x1 = 0, k and n are both negative and their signs cancel: at x = 5 a
        // component rising by 100 has gained 50.
        int64_t k = static_cast<int64_t>(x) - x0;
        RefAddPixel(s, x, y, static_cast<int>(r0 + MulDiv(k, static_cast<int64_t>(r1) - r0, n)),
                       static_cast<int>(g0 + MulDiv(k, static_cast<int64_t>(g1) - g0, n)),
                       static_cast<int>(b0 + MulDiv(k, static_cast<int64_t>(b1) - b0, n)));
    }
}

void RefFillRect(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int top = y0 < y1 ? y0 : y1;
    int bottom = y0 < y1 ? y1 : y0;
    if (top >= s->m_height || bottom < 0)
        return;
    // Rows are clipped before the loop, so a huge rectangle costs no more than the surface's
    // height; columns are clipped row by row in FillRun.
    if (top < 0)
        top = 0;
    if (bottom > s->m_height - 1)
        bottom = s->m_height - 1;
    for (int y = top; y <= bottom; ++y)
        RefFillHLine(s, x0, x1, y, r, g, b);
}

// Walks one eighth of the circle and mirrors it into four runs a round. Rows are drawn more than
// once, which is harmless only because FillRun overwrites; adding would brighten them. Radius 2
// gives rows 3 wide at cy - 2 and cy + 2, and 5 wide on the three between.
void RefFillCircle(CDibImage* s, int cx, int cy, int radius, int r, int g, int b)
{
    if (radius == 0) {
        RefSetPixel(s, cx, cy, r, g, b);
        return;
    }
    int64_t outer = radius;
    int64_t inner = 0;
    int64_t budget = 2 * static_cast<int64_t>(radius) - 1;
    int64_t step = 1;
    int64_t refill = 2 * static_cast<int64_t>(radius) - 3;
    for (;;) {
        FillRun(s, cx - inner, cx + inner, cy + outer, r, g, b);
        FillRun(s, cx - inner, cx + inner, cy - outer, r, g, b);
        FillRun(s, cx - outer, cx + outer, cy + inner, r, g, b);
        FillRun(s, cx - outer, cx + outer, cy - inner, r, g, b);
        // The odd steps 1, 3, 5 add up to squares, so after this line budget is radius² - (outer -
        // 1)² - (inner + 1)². At 0 or below, the next column no longer fits at this outer
        // distance, and outer shrinks by one.
        budget -= step;
        if (budget <= 0) {
            // The two coordinates have met at the diagonal; the mirrored runs already cover the
            // rest.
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

void RefAddLine(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    if (y0 == y1) {
        RefAddHLine(s, x0, x1, y0, r, g, b);
        return;
    }
    REF_STEPPER stepper;
    RefStepperInit(&stepper, x0, y0, x1, y1);
    int x, y;
    // The whole line is walked, points outside included; RefAddPixel drops those.
    while (RefStepperNext(&stepper, &x, &y))
        RefAddPixel(s, x, y, r, g, b);
}

void RefAddGradientLine(CDibImage* s, int x0, int y0, int x1, int y1, uint32_t color0,
                        uint32_t color1)
{
    int width = s->m_width;
    int height = s->m_height;
    if ((x0 < x1 ? x0 : x1) >= width || (y0 < y1 ? y0 : y1) >= height || (x0 < x1 ? x1 : x0) < 0 ||
        (y0 < y1 ? y1 : y0) < 0)
        return;
    int r0, g0, b0, r1, g1, b1;
    Split(color0, &r0, &g0, &b0);
    if (color0 == color1) {
        RefAddLine(s, x0, y0, x1, y1, r0, g0, b0);
        return;
    }
    Split(color1, &r1, &g1, &b1);
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    // The number of steps along the major axis. It can be 0 only when both ends coincide, and that
    // case leaves through the horizontal branch before the division by n.
    int64_t n = dx < 0 ? -dx : dx;
    if ((dy < 0 ? -dy : dy) > n)
        n = dy < 0 ? -dy : dy;
    if (y0 == y1) {
        RefAddGradientHLine(s, x0, x1, y0, r0, g0, b0, r1, g1, b1);
        return;
    }
    int in0 = IsInside(s, x0, y0);
    int in1 = IsInside(s, x1, y1);
    // Colours move with their ends, so the ramp keeps its direction on screen. The swap can change
    // which pixels are hit, because the minor coordinate moves late from whichever end starts:
    // (4,2) to (0,0) passes (3,2), not (3,1).
    if (in1 && !in0) {
        Swap(&x0, &x1);
        Swap(&y0, &y1);
        Swap(&r0, &r1);
        Swap(&g0, &g1);
        Swap(&b0, &b1);
    }
    REF_STEPPER stepper;
    RefStepperInit(&stepper, x0, y0, x1, y1);
    int x, y;
    for (int64_t k = 0; RefStepperNext(&stepper, &x, &y); ++k) {
        int inside = x >= 0 && x < width && y >= 0 && y < height;
        // Both coordinates move one way only, so a walk that started inside cannot come back once
        // it has left. With both ends outside it may still cross the surface and must go on.
        if (!inside && (in0 || in1))
            return;
        if (inside)
            RefAddPixel(s, x, y, static_cast<int>(r0 + k * (r1 - r0) / n),
                           static_cast<int>(g0 + k * (g1 - g0) / n),
                           static_cast<int>(b0 + k * (b1 - b0) / n));
    }
}

void RefAddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                        const QUAD* srcQuad)
{
    // The corners are taken in order round the outline: each is joined to the next, and the last
    // to the first.
    CORNER c[4] = {
        {destQuad->x0, destQuad->y0, srcQuad->x0, srcQuad->y0},
        {destQuad->x1, destQuad->y1, srcQuad->x1, srcQuad->y1},
        {destQuad->x2, destQuad->y2, srcQuad->x2, srcQuad->y2},
        {destQuad->x3, destQuad->y3, srcQuad->x3, srcQuad->y3},
    };
    int minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = c[i].x < minX ? c[i].x : minX;
        maxX = c[i].x > maxX ? c[i].x : maxX;
        minY = c[i].y < minY ? c[i].y : minY;
        maxY = c[i].y > maxY ? c[i].y : maxY;
    }
    int height = dest->m_height;
    if (minY >= height || maxY < 0 || minX >= dest->m_width || maxX < 0)
        return;
    if (minY < 0)
        minY = 0;
    if (maxY >= height)
        maxY = height - 1;
    for (int y = minY; y <= maxY; ++y) {
        // Starting values that leave left above right, so a row without a usable crossing draws
        // nothing, as when all four corners share one y.
        int leftX = INT_MAX, leftU = 0, leftV = 0;
        int rightX = -INT_MAX, rightU = 0, rightV = 0;
        for (int e = 0; e < 4; ++e) {
            const CORNER& a = c[e];
            const CORNER& b = c[(e + 1) % 4];
            int64_t fromA = static_cast<int64_t>(y) - a.y;
            int64_t fromB = static_cast<int64_t>(y) - b.y;
            // (y - Ay) * (y - By) <= 0, by signs: the product itself may not fit 64 bits.
            int between = fromA == 0 || fromB == 0 || ((fromA < 0) != (fromB < 0));
            // A horizontal edge would divide by zero below; where the outline has height, its ends
            // are also ends of sloping edges or of further horizontal ones.
            if (!between || a.y == b.y)
                continue;
            int x = static_cast<int>(a.x + MulDiv(static_cast<int64_t>(b.x) - a.x, fromA,
                                                  static_cast<int64_t>(b.y) - a.y));
            int64_t dA = fromA < 0 ? -fromA : fromA;
            int64_t dB = fromB < 0 ? -fromB : fromB;
            // Each end is weighted by the distance to the other: with a.y = 0, b.y = 10 and y = 3,
            // u running from 0 to 100 gives (0 * 7 + 100 * 3) / 10 = 30.
            int u = static_cast<int>((a.u * dB + b.u * dA) / (dA + dB));
            int v = static_cast<int>((a.v * dB + b.v * dA) / (dA + dB));
            // Strict comparison: where edges cross at the same x, the first in order keeps its
            // source position. The two tests are independent, since one crossing may be both
            // leftmost and rightmost. Only the outermost crossings count, so a notch in the
            // outline is filled over.
            if (x < leftX) {
                leftX = x;
                leftU = u;
                leftV = v;
            }
            if (x > rightX) {
                rightX = x;
                rightU = u;
                rightV = v;
            }
        }
        if (leftX <= rightX)
            RefAddTexturedSpan(dest, leftX, rightX, y, src, leftU, leftV, rightU, rightV);
    }
}

void RefAddTexturedSpan(CDibImage* dest, int xa, int xb, int y, const CDibImage* src, int ua,
                        int va, int ub, int vb)
{
    int lo, hi;
    if (y < 0 || y >= dest->m_height || !ClipToWidth(xa, xb, dest->m_width, &lo, &hi))
        return;
    int r, g, b;
    // One pixel wide: the source position of the first end is used, and n = 0 is avoided.
    if (xa == xb) {
        if (RefGetPixel(src, ua, va, &r, &g, &b) && (r > 0 || g > 0 || b > 0))
            RefAddPixel(dest, xa, y, r, g, b);
        return;
    }
    int64_t n = static_cast<int64_t>(xb) - xa;
    // The last source position read, to spare repeated lookups. Should a span really begin at this
    // starting value, the black held with it is still right, as negative positions lie outside the
    // source.
    int cachedU = -1000000, cachedV = -1000000;
    int cr = 0, cg = 0, cb = 0;
    for (int x = lo; x <= hi; ++x) {
        int64_t k = static_cast<int64_t>(x) - xa;
        // Truncation means the far texel is reached only at the far end: 0 to 3 over n = 6 gives
        // 0, 0, 1, 1, 2, 2, 3.
        int u = static_cast<int>(ua + MulDiv(k, static_cast<int64_t>(ub) - ua, n));
        int v = static_cast<int>(va + MulDiv(k, static_cast<int64_t>(vb) - va, n));
        if (u != cachedU || v != cachedV) {
            // A position outside the source counts as black and so adds nothing; coordinates are
            // neither wrapped nor clamped.
            if (!RefGetPixel(src, u, v, &cr, &cg, &cb)) {
                cr = 0;
                cg = 0;
                cb = 0;
            }
        }
        cachedU = u;
        cachedV = v;
        if (cr > 0 || cg > 0 || cb > 0)
            RefAddPixel(dest, x, y, cr, cg, cb);
    }
}
