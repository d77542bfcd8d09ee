/*
 * Models drawing on an in-memory pixel buffer with plain, slow arithmetic, so that each result is
 * well defined even for extreme coordinates. Shapes are reduced to horizontal runs or stepped
 * points, and these end in single-pixel writes that check the bounds again. Coordinates mostly
 * pass through checked 32-bit helpers, which record any overflow in one global flag instead of
 * stopping. A surface has to be created before use, and only 24-bit ones can be drawn on or read;
 * the pixel operations ignore other depths.
 */
#include "tests/fuzz/surface_reference.h"

#include <climits>
#include <cstdlib>

// Sticky: the helpers set it and nothing here clears it, apart from the last stepper step putting
// back the value it found. It must be 0 before a call, because creation, circles and lines give up
// early when it is already set.
int g_refOverflow = 0;

namespace {

// 32-bit arithmetic that notes where it leaves the range. The wrapped result it returns instead is
// only there to keep going without undefined behaviour; the caller discards the whole call.
int Add(int a, int b)
{
    int sum;
    if (__builtin_add_overflow(a, b, &sum))
        g_refOverflow = 1;
    return sum;
}

int Sub(int a, int b)
{
    int difference;
    if (__builtin_sub_overflow(a, b, &difference))
        g_refOverflow = 1;
    return difference;
}

int Mul(int a, int b)
{
    int product;
    if (__builtin_mul_overflow(a, b, &product))
        g_refOverflow = 1;
    return product;
}

// Covers the two divisions that are undefined in C++: by zero, and INT_MIN / -1, whose quotient
// does not fit in an int.
int Div(int a, int b)
{
    if (b == 0 || (a == INT_MIN && b == -1)) {
        g_refOverflow = 1;
        return 0;
    }
    return a / b;
}

int Abs(int a)
{
    if (a == INT_MIN) {
        g_refOverflow = 1;
        return INT_MAX;
    }
    return a < 0 ? -a : a;
}

int Sign(int a)
{
    return a < 0 ? -1 : a > 0 ? 1 : 0;
}

int Min(int a, int b)
{
    return a < b ? a : b;
}

int Max(int a, int b)
{
    return a < b ? b : a;
}

int IsAcceptedDepth(int bitsPerPixel)
{
    return bitsPerPixel == 1 || bitsPerPixel == 3 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
           bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 48;
}

// Rows are stored bottom-up, so y = height - 1 sits at offset 0. With height 4 and lineBytes 16,
// pixel (2, 1) is at (4 - 1 - 1) * 16 + 3 * 2 = 38. There is no bounds check here; callers test x
// and y first.
unsigned char* PixelAt(const REF_SURFACE* s, int x, int y)
{
    size_t offset = static_cast<size_t>(s->height - 1 - y) * static_cast<size_t>(s->lineBytes) +
                    3 * static_cast<size_t>(x);
    return const_cast<unsigned char*>(s->bits.data()) + offset;
}

int IsDrawable(const REF_SURFACE* s)
{
    return s->bitsPerPixel == 24 && !s->bits.empty();
}

// Clamps at the top only: 200 + 100 stores 255. A negative sum keeps its low eight bits, so 10 +
// -20 stores 246.
unsigned char Saturate(int stored, int added)
{
    int sum = Add(stored, added);
    return sum >= 255 ? 255 : static_cast<unsigned char>(sum);
}

// Clipping of a run, shared by the three run operations; 0 when nothing is left.
int ClipRun(const REF_SURFACE* s, int x0, int x1, int y, int* lo, int* hi)
{
    // The ends may come in either order and are both inclusive: on a surface 10 wide, x0 = 12 and
    // x1 = -3 give lo = 0 and hi = 9. When the result is 0, lo and hi may be unset and must not be
    // used.
    if (!IsDrawable(s) || y < 0 || y >= s->height)
        return 0;
    *lo = Min(x0, x1);
    if (*lo >= s->width)
        return 0;
    if (*lo < 0)
        *lo = 0;
    *hi = Max(x0, x1);
    if (*hi < 0)
        return 0;
    if (*hi >= s->width)
        *hi = s->width - 1;
    return 1;
}

// Red is the lowest byte: 0x00112233 gives r = 0x33, g = 0x22, b = 0x11.
void Split(uint32_t color, int* r, int* g, int* b)
{
    *r = static_cast<int>(color & 0xFF);
    *g = static_cast<int>((color >> 8) & 0xFF);
    *b = static_cast<int>((color >> 16) & 0xFF);
}

}  // namespace

// Predicts in 64 bits the block size RefCreate would allocate, or -1 where it would refuse,
// without touching a surface or the overflow flag.
int64_t RefCreateBlockBytes(int width, int height, int bitsPerPixel)
{
    if (!IsAcceptedDepth(bitsPerPixel))
        return -1;
    // Rows are padded to whole 32-bit words. Depth 3 pads three one-bit rows separately, so width
    // 33 needs 3 * 2 = 6 words rather than the 4 that 99 packed bits would take.
    int64_t words = bitsPerPixel == 3 ? 3 * ((static_cast<int64_t>(width) + 31) / 32)
                                      : (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32;
    // The upper limit is the point where 32 * words stops fitting in an int, which RefCreate
    // detects through its checked multiplication.
    if (words < 1 || height < 1 || words > INT_MAX / 32)
        return -1;
    return 4 * words * height;
}

int RefCreate(REF_SURFACE* s, int width, int height, int bitsPerPixel)
{
    if (!IsAcceptedDepth(bitsPerPixel))
        return 0;
    int words = bitsPerPixel == 3 ? Mul(3, Div(Add(width, 31), 32))
                                  : Div(Add(Mul(width, bitsPerPixel), 31), 32);
    int bitWidth = Mul(32, words);
    // The old contents go before the size checks, so a refused size leaves an empty surface. An
    // unaccepted depth returned earlier and leaves the surface as it was.
    RefDestroy(s);
    // A row size beyond the 32-bit fields has no meaning: the sound outcome is a refusal.
    if (g_refOverflow)
        return 0;
    if (bitWidth < 1 || height < 1)
        return 0;
    int bytesPerRow = (bitWidth + 7) / 8;
    int64_t size = static_cast<int64_t>(bytesPerRow) * height;
    if (size > (int64_t(1) << 30))
        abort();  // the fuzzer only asks for blocks it can afford
    s->bits.assign(static_cast<size_t>(size), 0);
    s->bitsPerPixel = bitsPerPixel;
    s->lineBytes = 4 * words;
    s->width = width;
    s->height = height;
    return 1;
}

void RefDestroy(REF_SURFACE* s)
{
    s->bits.clear();
    s->bits.shrink_to_fit();
    s->bitsPerPixel = 0;
    s->lineBytes = 0;
    s->width = 0;
    s->height = 0;
}

// The outputs stay untouched when the surface is not drawable, but are set to 0 when only the
// position is out of range. Both cases return 0.
int RefGetPixel(const REF_SURFACE* s, int x, int y, int* r, int* g, int* b)
{
    if (!IsDrawable(s))
        return 0;
    *r = 0;
    *g = 0;
    *b = 0;
    if (y < 0 || y > s->height - 1 || x < 0 || x > s->width - 1)
        return 0;
    const unsigned char* p = PixelAt(s, x, y);
    *b = p[0];
    *g = p[1];
    *r = p[2];
    return 1;
}

int RefSetPixel(REF_SURFACE* s, int x, int y, int r, int g, int b)
{
    if (!IsDrawable(s))
        return 0;
    if (y < 0 || y > s->height - 1 || x < 0 || x > s->width - 1)
        return 0;
    unsigned char* p = PixelAt(s, x, y);
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    return 1;
}

int RefAddPixel(REF_SURFACE* s, int x, int y, int r, int g, int b)
{
    if (!IsDrawable(s))
        return 0;
    if (y < 0 || y > s->height - 1 || x < 0 || x > s->width - 1)
        return 0;
    unsigned char* p = PixelAt(s, x, y);
    p[0] = Saturate(p[0], b);
    p[1] = Saturate(p[1], g);
    p[2] = Saturate(p[2], r);
    return 1;
}

void RefFillHLine(REF_SURFACE* s, int x0, int x1, int y, int r, int g, int b)
{
    int lo, hi;
    if (!ClipRun(s, x0, x1, y, &lo, &hi))
        return;
    for (int x = lo; x <= hi; ++x)
        RefSetPixel(s, x, y, r, g, b);
}

void RefAddHLine(REF_SURFACE* s, int x0, int x1, int y, int r, int g, int b)
{
    int lo, hi;
    if (!ClipRun(s, x0, x1, y, &lo, &hi))
        return;
    for (int x = lo; x <= hi; ++x)
        RefAddPixel(s, x, y, r, g, b);
}

void RefAddGradientHLine(REF_SURFACE* s, int x0, int x1, int y, int r0, int g0, int b0, int r1,
                         int g1, int b1)
{
    int lo, hi;
    if (!ClipRun(s, x0, x1, y, &lo, &hi))
        return;
    // A single-pixel run has no length to divide by, so it takes the average of the two end
    // colours.
    if (x0 == x1) {
        RefAddPixel(s, x0, y, Add(r0, r1) / 2, Add(g0, g1) / 2, Add(b0, b1) / 2);
        return;
    }
    int n = Sub(x1, x0);
    for (int x = lo; x <= hi; ++x) {
        // k counts from the unclipped x0, so clipping does not shift the gradient. For a leftward
        // run k and n are both negative and the signs cancel: from x0 = 10 to x1 = 0 with red 0 to
        // 100, x = 4 gives 100 * -6 / -10 = 60.
        int k = Sub(x, x0);
        RefAddPixel(s, x, y, Add(r0, Div(Mul(k, Sub(r1, r0)), n)),
                    Add(g0, Div(Mul(k, Sub(g1, g0)), n)), Add(b0, Div(Mul(k, Sub(b1, b0)), n)));
    }
}

void RefFillRect(REF_SURFACE* s, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int top = Min(y0, y1);
    if (top >= s->height)
        return;
    int bottom = Max(y0, y1);
    if (bottom < 0)
        return;
    if (top < 0)
        top = 0;
    // Clipping the rows first keeps the loop within the surface height, however far apart the
    // corners are.
    if (bottom > s->height - 1)
        bottom = s->height - 1;
    for (int y = top; y <= bottom; ++y)
        RefFillHLine(s, x0, x1, y, r, g, b);
}

// Walks one octant and mirrors it: outer shrinks while inner grows, and each round fills four
// runs. Radius 3 starts with budget 5, which goes to 4, 1 and -4 as inner goes 0, 1, 2, and then
// stops; rows cy ± 3 end with half-width 2 and the rows between with 3. Runs overwrite each other,
// which is harmless for a fill but would brighten pixels if they added. A negative radius ends
// after one round.
void RefFillCircle(REF_SURFACE* s, int cx, int cy, int radius, int r, int g, int b)
{
    if (radius == 0) {
        RefSetPixel(s, cx, cy, r, g, b);
        return;
    }
    int outer = radius;
    int inner = 0;
    int budget = Sub(Mul(2, radius), 1);
    int step = 1;
    int refill = Sub(Mul(2, radius), 3);
    // The loop is steered by these values, so it must not start from wrapped ones.
    if (g_refOverflow)
        return;
    for (;;) {
        RefFillHLine(s, Sub(cx, inner), Add(cx, inner), Add(cy, outer), r, g, b);
        RefFillHLine(s, Sub(cx, inner), Add(cx, inner), Sub(cy, outer), r, g, b);
        RefFillHLine(s, Sub(cx, outer), Add(cx, outer), Add(cy, inner), r, g, b);
        RefFillHLine(s, Sub(cx, outer), Add(cx, outer), Sub(cy, inner), r, g, b);
        budget = Sub(budget, step);
        if (budget <= 0) {
            if (inner >= Sub(outer, 1))
                return;
            outer = outer - 1;
            budget = Add(budget, refill);
            refill = refill - 2;
        }
        step = Add(step, 2);
        inner = inner + 1;
    }
}

// Prepares a walk that includes both end points, hence the + 1 in total. The longer axis advances
// on every step, and ties count as y-major. Identical end points give a total of 1.
void RefStepperInit(REF_STEPPER* st, int x0, int y0, int x1, int y1)
{
    st->x = x0;
    st->y = y0;
    int dx = Sub(x1, x0);
    int dy = Sub(y1, y0);
    st->absDx = Abs(dx);
    st->absDy = Abs(dy);
    st->stepX = Sign(dx);
    st->stepY = Sign(dy);
    if (st->absDx > st->absDy) {
        st->yMajor = 0;
        st->total = Add(st->absDx, 1);
    } else {
        st->yMajor = 1;
        st->total = Add(st->absDy, 1);
    }
    st->error = 0;
    st->count = 0;
}

// Hands out the current point, then moves on. The minor axis advances when the accumulated error
// reaches the major length: (0,0) to (4,2) yields (0,0), (1,0), (2,1), (3,1), (4,2).
int RefStepperNext(REF_STEPPER* st, int* x, int* y)
{
    st->count = Add(st->count, 1);
    if (st->count > st->total)
        return 0;
    *x = st->x;
    *y = st->y;
    // The step after the last point may leave the range without that mattering to anyone.
    int saved = g_refOverflow;
    if (st->yMajor) {
        st->y = Add(st->y, st->stepY);
        st->error = Add(st->error, st->absDx);
        if (st->error >= st->absDy) {
            st->error = Sub(st->error, st->absDy);
            st->x = Add(st->x, st->stepX);
        }
    } else {
        st->x = Add(st->x, st->stepX);
        st->error = Add(st->error, st->absDy);
        if (st->error >= st->absDx) {
            st->error = Sub(st->error, st->absDx);
            st->y = Add(st->y, st->stepY);
        }
    }
    if (st->count == st->total)
        g_refOverflow = saved;
    return 1;
}

void RefAddLine(REF_SURFACE* s, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    if (y0 == y1) {
        RefAddHLine(s, x0, x1, y0, r, g, b);
        return;
    }
    REF_STEPPER st;
    RefStepperInit(&st, x0, y0, x1, y1);
    if (g_refOverflow)
        return;
    int x, y;
    // Points off the surface are walked too and dropped by RefAddPixel. Each point comes up once,
    // which matters because adding twice would brighten it.
    while (RefStepperNext(&st, &x, &y))
        RefAddPixel(s, x, y, r, g, b);
}

void RefAddGradientLine(REF_SURFACE* s, int x0, int y0, int x1, int y1, uint32_t color0,
                        uint32_t color1)
{
    if (Min(x0, x1) >= s->width || Min(y0, y1) >= s->height || Max(x0, x1) < 0 ||
        Max(y0, y1) < 0)
        return;
    int r0, g0, b0, r1, g1, b1;
    if (color0 == color1) {
        Split(color0, &r0, &g0, &b0);
        RefAddLine(s, x0, y0, x1, y1, r0, g0, b0);
        return;
    }
    Split(color0, &r0, &g0, &b0);
    Split(color1, &r1, &g1, &b1);
    // Computed before the horizontal case so that an end-point distance out of range is flagged
    // there as well. Beyond that case the rows differ, so n is at least 1 and can be divided by.
    int n = Max(Abs(Sub(x1, x0)), Abs(Sub(y1, y0)));
    if (y0 == y1) {
        RefAddGradientHLine(s, x0, x1, y0, r0, g0, b0, r1, g1, b1);
        return;
    }
    if (g_refOverflow)
        return;
    int right = s->width - 1;
    int bottom = s->height - 1;
    int in0 = 0 <= x0 && x0 <= right && 0 <= y0 && y0 <= bottom;
    int in1 = 0 <= x1 && x1 <= right && 0 <= y1 && y1 <= bottom;
    // Starts the walk at the visible end when only the second one is visible, swapping the colours
    // along with the points.
    if (in1 && !in0) {
        int t;
        t = x0; x0 = x1; x1 = t;
        t = y0; y0 = y1; y1 = t;
        t = r0; r0 = r1; r1 = t;
        t = g0; g0 = g1; g1 = t;
        t = b0; b0 = b1; b1 = t;
    }
    int dR = r1 - r0;
    int dG = g1 - g0;
    int dB = b1 - b0;
    REF_STEPPER st;
    RefStepperInit(&st, x0, y0, x1, y1);
    int x, y;
    for (int k = 0; RefStepperNext(&st, &x, &y); ++k) {
        int inside = 0 <= x && x < s->width && 0 <= y && y < s->height;
        // A straight walk that starts inside and leaves the surface cannot come back, so it can
        // stop here. With both ends outside it has to go on, since it may still enter later.
        if (!inside && (in0 || in1))
            return;
        if (inside)
            RefAddPixel(s, x, y, r0 + Mul(k, dR) / n, g0 + Mul(k, dG) / n, b0 + Mul(k, dB) / n);
    }
}

// Fills the quad row by row: for each row it finds the leftmost and rightmost edge crossings with
// their texture positions and draws one span between them. A notch in a concave quad is therefore
// filled across.
void RefAddTexturedQuad(REF_SURFACE* dest, const REF_QUAD* destQuad, const REF_SURFACE* src,
                        const REF_QUAD* srcQuad)
{
    int minX = destQuad->x[0], maxX = destQuad->x[0];
    int minY = destQuad->y[0], maxY = destQuad->y[0];
    for (int i = 1; i < 4; ++i) {
        minX = Min(minX, destQuad->x[i]);
        maxX = Max(maxX, destQuad->x[i]);
        minY = Min(minY, destQuad->y[i]);
        maxY = Max(maxY, destQuad->y[i]);
    }
    if (minY >= dest->height || maxY < 0 || minX >= dest->width || maxX < 0)
        return;
    if (minY < 0)
        minY = 0;
    if (maxY >= dest->height)
        maxY = dest->height - 1;
    for (int y = minY; y <= maxY; ++y) {
        int leftX = INT_MAX, leftU = 0, leftV = 0;
        int rightX = -INT_MAX, rightU = 0, rightV = 0;
        for (int edge = 0; edge < 4; ++edge) {
            int a = edge, b = (edge + 1) % 4;
            int ax = destQuad->x[a], ay = destQuad->y[a], bx = destQuad->x[b], by = destQuad->y[b];
            int au = srcQuad->x[a], av = srcQuad->y[a], bu = srcQuad->x[b], bv = srcQuad->y[b];
            // A positive product means both ends lie on the same side of the row. Zero means the
            // row touches an end, which counts as a crossing. Horizontal edges are skipped because
            // the division below would be by zero.
            if (Mul(Sub(y, ay), Sub(y, by)) > 0 || ay == by)
                continue;
            int column = Add(ax, Div(Mul(Sub(bx, ax), Sub(y, ay)), Sub(by, ay)));
            int dA = Abs(Sub(y, ay));
            int dB = Abs(Sub(y, by));
            // Each end is weighted by the distance to the other one. For ay = 0, by = 4 and y = 1,
            // dA is 1 and dB is 3, so au = 0 and bu = 20 give 20 / 4 = 5.
            int u = Div(Add(Mul(au, dB), Mul(bu, dA)), Add(dA, dB));
            int v = Div(Add(Mul(av, dB), Mul(bv, dA)), Add(dA, dB));
            if (column < leftX) {
                leftX = column;
                leftU = u;
                leftV = v;
            }
            if (column > rightX) {
                rightX = column;
                rightU = u;
                rightV = v;
            }
        }
        // Without any crossing the start values remain and leftX is the larger, so a quad with all
        // corners on one row draws nothing.
        if (leftX <= rightX)
            RefAddTexturedSpan(dest, leftX, rightX, y, src, leftU, leftV, rightU, rightV);
    }
}

void RefAddTexturedSpan(REF_SURFACE* dest, int xa, int xb, int y, const REF_SURFACE* src, int ua,
                        int va, int ub, int vb)
{
    if (y < 0 || y >= dest->height)
        return;
    int lo = Min(xa, xb);
    int hi = Max(xa, xb);
    if (hi < 0 || lo >= dest->width)
        return;
    if (lo < 0)
        lo = 0;
    if (hi >= dest->width)
        hi = dest->width - 1;
    int r, g, b;
    if (xa == xb) {
        if (RefGetPixel(src, ua, va, &r, &g, &b) && (r > 0 || g > 0 || b > 0))
            RefAddPixel(dest, xa, y, r, g, b);
        return;
    }
    // Remembers the last texel, so neighbouring pixels that map to it share one read. If src and
    // dest are the same surface, this also keeps a repeated texel at the colour first read. The
    // start position is negative and thus outside any source, which agrees with the black stored
    // for it.
    int cachedU = -1000000, cachedV = -1000000;
    int cachedR = 0, cachedG = 0, cachedB = 0;
    int n = Sub(xb, xa);
    for (int x = lo; x <= hi; ++x) {
        // Measured from the unclipped xa, so cutting off the left part does not slide the texture.
        int u = Add(ua, Div(Mul(Sub(x, xa), Sub(ub, ua)), n));
        int v = Add(va, Div(Mul(Sub(x, xa), Sub(vb, va)), n));
        if (u != cachedU || v != cachedV) {
            // A texel that cannot be read counts as black, and black texels are skipped below.
            if (!RefGetPixel(src, u, v, &cachedR, &cachedG, &cachedB)) {
                cachedR = 0;
                cachedG = 0;
                cachedB = 0;
            }
        }
        cachedU = u;
        cachedV = v;
        if (cachedR > 0 || cachedG > 0 || cachedB > 0)
            RefAddPixel(dest, x, y, cachedR, cachedG, cachedB);
    }
}
