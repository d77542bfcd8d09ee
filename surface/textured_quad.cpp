// The textured quadrilateral: edges crossed row by row, spans stepped column by column.
#include "surface/textured_quad.h"

#include <climits>

#include "surface/pixel_math.h"

namespace {

// A corner: where it lies on the destination and which source point it shows.
struct CORNER {
    int x, y;
    int u, v;
};

// Where an edge crosses a row: the destination column and the source point shown there.
struct CROSSING {
    int x;
    int u, v;
};

void GetCorners(const QUAD* destQuad, const QUAD* srcQuad, CORNER corners[4])
{
    corners[0] = {destQuad->x0, destQuad->y0, srcQuad->x0, srcQuad->y0};
    corners[1] = {destQuad->x1, destQuad->y1, srcQuad->x1, srcQuad->y1};
    corners[2] = {destQuad->x2, destQuad->y2, srcQuad->x2, srcQuad->y2};
    corners[3] = {destQuad->x3, destQuad->y3, srcQuad->x3, srcQuad->y3};
}

// Crosses the edge from a to b with row y; 0 when the edge is horizontal or misses the row. Always
// computed from a toward b, so the same edge walked backwards can land one column apart.
int CrossEdge(const CORNER* a, const CORNER* b, int y, CROSSING* crossing)
{
    if (a->y == b->y)
        return 0;
    int lowY = a->y < b->y ? a->y : b->y;
    int highY = a->y < b->y ? b->y : a->y;
    if (y < lowY || y > highY)
        return 0;
    // y lies between the ends, so every quotient lies between two ints and converts back exactly.
    int64_t fromA = static_cast<int64_t>(y) - a->y;
    crossing->x = static_cast<int>(
        a->x + ScaleTrunc(static_cast<int64_t>(b->x) - a->x, fromA, static_cast<int64_t>(b->y) - a->y));
    int64_t dA = Magnitude(fromA);
    int64_t dB = Magnitude(static_cast<int64_t>(y) - b->y);
    // Below 2^31 * (dA + dB) < 2^63 in magnitude, whatever the source corners.
    crossing->u = static_cast<int>((a->u * dB + b->u * dA) / (dA + dB));
    crossing->v = static_cast<int>((a->v * dB + b->v * dA) / (dA + dB));
    return 1;
}

}  // namespace

void AddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                     const QUAD* srcQuad)
{
    CORNER corners[4];
    GetCorners(destQuad, srcQuad, corners);
    int minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        if (corners[i].x < minX) minX = corners[i].x;
        if (corners[i].x > maxX) maxX = corners[i].x;
        if (corners[i].y < minY) minY = corners[i].y;
        if (corners[i].y > maxY) maxY = corners[i].y;
    }
    int width = dest->GetWidth();
    int height = dest->GetHeight();
    if (minY >= height || maxY < 0 || minX >= width || maxX < 0)
        return;
    // Only visible rows are visited; each span clips its own columns.
    if (minY < 0)
        minY = 0;
    if (maxY >= height)
        maxY = height - 1;

    for (int y = minY; y <= maxY; ++y) {
        CROSSING left = {INT_MAX, 0, 0};
        CROSSING right = {-INT_MAX, 0, 0};
        for (int edge = 0; edge < 4; ++edge) {
            CROSSING crossing;
            if (!CrossEdge(&corners[edge], &corners[(edge + 1) % 4], y, &crossing))
                continue;
            // Strict comparisons: of edges that cross at one column, the first in edge order wins.
            if (crossing.x < left.x)
                left = crossing;
            if (crossing.x > right.x)
                right = crossing;
        }
        if (left.x <= right.x)
            AddTexturedSpan(dest, left.x, right.x, y, src, left.u, left.v, right.u, right.v);
    }
}

void AddTexturedSpan(CDibImage* dest, int xa, int xb, int y, const CDibImage* src, int ua, int va,
                     int ub, int vb)
{
    int width = dest->GetWidth();
    if (y < 0 || y >= dest->GetHeight())
        return;
    int lo = xa < xb ? xa : xb;
    int hi = xa < xb ? xb : xa;
    if (hi < 0 || lo >= width)
        return;
    if (lo < 0)
        lo = 0;
    if (hi >= width)
        hi = width - 1;

    int r, g, b;
    if (xa == xb) {
        if (src->GetPixelRGB(ua, va, &r, &g, &b) && (r | g | b))
            dest->AddPixelRGB(xa, y, r, g, b);
        return;
    }

    // Anchored at xa and xb, not at the clipped ends, so clipping never changes a visible texel.
    int64_t n = static_cast<int64_t>(xb) - xa;
    int64_t du = static_cast<int64_t>(ub) - ua;
    int64_t dv = static_cast<int64_t>(vb) - va;
    // Enlarged sources repeat a texel over neighbouring columns: read each one once.
    int cachedU = -1000000;
    int cachedV = -1000000;
    r = 0;
    g = 0;
    b = 0;
    for (int x = lo; x <= hi; ++x) {
        int64_t k = static_cast<int64_t>(x) - xa;
        int u = static_cast<int>(ua + ScaleTrunc(k, du, n));
        int v = static_cast<int>(va + ScaleTrunc(k, dv, n));
        if (u != cachedU || v != cachedV) {
            if (!src->GetPixelRGB(u, v, &r, &g, &b)) {
                r = 0;
                g = 0;
                b = 0;
            }
            cachedU = u;
            cachedV = v;
        }
        if (r | g | b)
            dest->AddPixelRGB(x, y, r, g, b);
    }
}
