// The textured quadrilateral: edges crossed row by row, spans stepped column by column. An upright
// rectangle showing an upright part of the source, as every star of the frame cycle is, needs no
// edge tests: each row shows one source row, and the columns show the same texels on every row.
#include "surface/textured_quad.h"

#include <climits>
#include <cstring>

#include "surface/lit_tiles.h"
#include "surface/pixel_math.h"
#include "surface/texture_cache.h"

namespace {

// How far ahead the rows to be added are asked for (see PrefetchForWriting).
const int PREFETCH_ROWS = 4;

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

// Only 24-bit sources with pixels are read; any other reads black everywhere. Texels are added
// onto any surface the drawing operations draw on.
int HasPixels(const CDibImage* s)
{
    return s->m_bitsPerPixel == 24 && s->GetBits() != nullptr;
}

void GetCorners(const QUAD* destQuad, const QUAD* srcQuad, CORNER corners[4])
{
    corners[0] = {destQuad->x0, destQuad->y0, srcQuad->x0, srcQuad->y0};
    corners[1] = {destQuad->x1, destQuad->y1, srcQuad->x1, srcQuad->y1};
    corners[2] = {destQuad->x2, destQuad->y2, srcQuad->x2, srcQuad->y2};
    corners[3] = {destQuad->x3, destQuad->y3, srcQuad->x3, srcQuad->y3};
}

// Edges 0 and 2 horizontal, 1 and 3 vertical.
int IsUpright(const QUAD* q)
{
    return q->y0 == q->y1 && q->x1 == q->x2 && q->y2 == q->y3 && q->x3 == q->x0;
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
    crossing->x = static_cast<int>(a->x + ScaleTrunc(static_cast<int64_t>(b->x) - a->x, fromA,
                                                     static_cast<int64_t>(b->y) - a->y));
    int64_t dA = Magnitude(fromA);
    int64_t dB = Magnitude(static_cast<int64_t>(y) - b->y);
    // Below 2^31 * (dA + dB) < 2^63 in magnitude, whatever the source corners.
    crossing->u = static_cast<int>((a->u * dB + b->u * dA) / (dA + dB));
    crossing->v = static_cast<int>((a->v * dB + b->v * dA) / (dA + dB));
    return 1;
}

// Columns lo..hi of row y, inside dest, of the span from xa showing (ua, va) to xb showing
// (ub, vb), xa != xb. The texel positions are stepped, not divided, and anchored at xa and xb,
// not at the clipped ends, so clipping never changes a visible texel.
void AddSpanPixels(CDibImage* dest, int lo, int hi, int xa, int xb, int y, const CDibImage* src,
                   int ua, int va, int ub, int vb)
{
    int64_t n = static_cast<int64_t>(xb) - xa;
    CQuotientStepper su, sv;
    su.StartProduct(static_cast<int64_t>(lo) - xa, static_cast<int64_t>(ub) - ua, n);
    sv.StartProduct(static_cast<int64_t>(lo) - xa, static_cast<int64_t>(vb) - va, n);
    int sw = src->GetWidth();
    // The positions lie between the two ends, so they are ints.
    int rowV = va;
    const unsigned char* row = src->GetLinePtr(rowV);
    int bytes = dest->PixelBytes();
    unsigned char* p = dest->GetLinePtr(y) + bytes * static_cast<ptrdiff_t>(lo);
    for (int x = lo; x <= hi; ++x, p += bytes, su.Next(), sv.Next()) {
        int u = static_cast<int>(ua + su.Value());
        int v = static_cast<int>(va + sv.Value());
        if (v != rowV) {
            rowV = v;
            row = src->GetLinePtr(v);
        }
        if (!row || u < 0 || u >= sw)
            continue;
        const unsigned char* texel = row + 3 * static_cast<ptrdiff_t>(u);
        if (texel[0] | texel[1] | texel[2])
            AddTexel(p, texel);
    }
}

// The runs of source row v within texels a..b, as the destination columns that show them: each
// Next gives columns xs up to (not including) xe, left to right.
class CRunColumns {
public:
    CRunColumns(const TEXEL_RUN_SET& set, int64_t v, int a, int b, const int* firstColumn)
        : m_run(set.runs + set.rowStart[v]), m_end(set.runs + set.rowStart[v + 1]), m_a(a), m_b(b),
          m_firstColumn(firstColumn)
    {
    }

    int Next(int* xs, int* xe)
    {
        for (; m_run < m_end && m_run->first <= m_b; ++m_run) {
            if (m_run->last < m_a)
                continue;
            *xs = m_firstColumn[(m_run->first > m_a ? m_run->first : m_a) - m_a];
            *xe = m_firstColumn[(m_run->last < m_b ? m_run->last : m_b) + 1 - m_a];
            ++m_run;
            return 1;
        }
        return 0;
    }

private:
    const TEXEL_RUN* m_run;
    const TEXEL_RUN* m_end;
    int m_a;
    int m_b;
    const int* m_firstColumn;  // by texel - a, up to texel b + 1
};

// An upright rectangle with rows top..bottom and columns lo..hi inside dest, whose left side
// (column L) shows source column u0 and right side (column R > L) u1 > u0, with row y showing
// source row sv's value. Only the runs of lit texels are visited. Column x shows texel
// u0 + (x - L) * (u1 - u0) / (R - L) on every row, so a table made once holds each visible column's
// texel and each texel's first column; a run of texels then maps straight onto a run of columns.
// Reduced, the columns' texels are added four at a time; enlarged, a source row is gathered once
// at its columns and added sixteen bytes at a time to every destination row that shows it.
// BYTES is dest's pixel size.
template <int BYTES>
void AddUprightRuns(CDibImage* dest, int top, int bottom, int lo, int hi, int L, int R,
                    CQuotientStepper sv, const CDibImage* src, int u0, int u1, CTextureCache* cache,
                    LIT_TILES* lit)
{
    int sw = src->GetWidth();
    int sh = src->GetHeight();
    int64_t n = static_cast<int64_t>(R) - L;
    int64_t du = static_cast<int64_t>(u1) - u0;
    // The texels inside the source that some visible column shows: a..b.
    int64_t first = u0 + ScaleTrunc(static_cast<int64_t>(lo) - L, du, n);
    int64_t last = u0 + ScaleTrunc(static_cast<int64_t>(hi) - L, du, n);
    if (first < 0)
        first = 0;
    if (last > sw - 1)
        last = sw - 1;
    if (first > last)
        return;
    int a = static_cast<int>(first);
    int b = static_cast<int>(last);

    int* offset = cache->m_texelOffset;       // by column - lo
    int* firstColumn = cache->m_firstColumn;  // by texel - a, up to texel b + 1
    CQuotientStepper su;
    su.StartProduct(static_cast<int64_t>(lo) - L, du, n);
    int next = a;
    for (int x = lo; x <= hi; ++x, su.Next()) {
        int64_t u = u0 + su.NonNegativeValue();
        offset[x - lo] = u >= a && u <= b ? 3 * static_cast<int>(u) : 0;
        for (; next <= b + 1 && next <= u; ++next)
            firstColumn[next - a] = x;
    }
    for (; next <= b + 1; ++next)
        firstColumn[next - a] = hi + 1;

    // The coarsest runs whose gaps span about four columns at most.
    int level = 0;
    for (int k = TEXEL_RUN_LEVELS - 1; k > 0 && level == 0; --k)
        if (TEXEL_RUN_GAPS[k] * n <= 4 * du)
            level = k;
    const TEXEL_RUN_SET& set = cache->m_levels[level];

    unsigned char* row = dest->GetLinePtr(top);
    ptrdiff_t step = dest->RowStep();
    // Reduced: every row shows another source row and every column another texel.
    if (n < du) {
        for (int y = top; y <= bottom; ++y, sv.Next(), row += step) {
            int64_t v = sv.Value();
            if (v < 0 || v >= sh)
                continue;
            const unsigned char* texels = src->GetLinePtr(static_cast<int>(v));
            CRunColumns columns(set, v, a, b, firstColumn);
            int xs, xe;
            while (columns.Next(&xs, &xe)) {
                unsigned char* p = row + BYTES * static_cast<ptrdiff_t>(xs);
                if (BYTES == 4)
                    AddTexelsAt4(p, texels, offset + (xs - lo), xe - xs);
                else
                    AddTexelsAt(p, texels, offset + (xs - lo), xe - xs);
                if (lit && xs < xe)
                    MarkLitSpan(lit, y, xs, xe - 1);
            }
        }
        return;
    }

    // Enlarged: a row's texels repeat over its columns, and its source row over the next rows.
    unsigned char* gathered = cache->m_gathered;  // a pixel's bytes by column - lo
    TEXEL_RUN* segments = cache->m_segments;      // columns, first to last
    int segmentCount = 0;
    int64_t gatheredV = -1;
    // Four bytes a texel: for 3-byte pixels the fourth lands on the next column's first, written
    // next, or on the one spare byte; for 4-byte pixels it is 0.
    const uint32_t keep = BYTES == 4 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int y = top; y <= bottom; ++y, sv.Next(), row += step) {
        int64_t v = sv.Value();
        if (v < 0 || v >= sh)
            continue;
        if (v != gatheredV) {
            gatheredV = v;
            segmentCount = 0;
            const unsigned char* texels = src->GetLinePtr(static_cast<int>(v));
            CRunColumns columns(set, v, a, b, firstColumn);
            int xs, xe;
            while (columns.Next(&xs, &xe)) {
                if (xs == xe)
                    continue;
                unsigned char* out = gathered + BYTES * static_cast<ptrdiff_t>(xs - lo);
                for (const int* o = offset + (xs - lo); o < offset + (xe - lo); ++o, out += BYTES) {
                    uint32_t texel;
                    memcpy(&texel, texels + *o, 4);
                    texel &= keep;
                    memcpy(out, &texel, 4);
                }
                segments[segmentCount++] = TEXEL_RUN{xs, xe - 1};
            }
        }
        // The rows ahead mostly show the same source row.
        if (PREFETCH_ISSUED && y + PREFETCH_ROWS <= bottom)
            for (int i = 0; i < segmentCount; ++i)
                PrefetchForWriting(row + PREFETCH_ROWS * step +
                                       BYTES * static_cast<ptrdiff_t>(segments[i].first),
                                   BYTES * static_cast<size_t>(segments[i].last -
                                                               segments[i].first + 1));
        for (int i = 0; i < segmentCount; ++i) {
            int xs = segments[i].first;
            AddBytesSaturated(row + BYTES * static_cast<ptrdiff_t>(xs),
                              gathered + BYTES * static_cast<ptrdiff_t>(xs - lo),
                              BYTES * static_cast<size_t>(segments[i].last - xs + 1));
            if (lit)
                MarkLitSpan(lit, y, xs, segments[i].last);
        }
    }
}

// Columns first..last (from L) of a destination row whose first byte is `line`, where `row` of a
// scaled copy is to be added.
void PrefetchRow(unsigned char* line, int bytes, int L, int first, int last, const SCALED_ROW& row)
{
    int from = row.first > first ? row.first : first;
    int to = row.last < last ? row.last : last;
    if (from <= to)
        PrefetchForWriting(line + bytes * (static_cast<ptrdiff_t>(L) + from),
                           bytes * static_cast<size_t>(to - from + 1));
}

// Rows top..bottom and columns lo..hi, inside dest, of the square with top left corner (L, T)
// whose scaled copy is `copy`, made for dest's pixel size: each row's runs of lit columns added
// straight from the copy, the black between them passed over.
void AddScaledCopy(CDibImage* dest, int top, int bottom, int lo, int hi, int L, int T,
                   const SCALED_ROW* copy, LIT_TILES* lit)
{
    int bytes = dest->PixelBytes();
    int first = lo - L;
    int last = hi - L;
    unsigned char* line = dest->GetLinePtr(top);
    ptrdiff_t step = dest->RowStep();
    for (int y = top; PREFETCH_ISSUED && y <= bottom && y < top + PREFETCH_ROWS; ++y)
        PrefetchRow(line + (y - top) * step, bytes, L, first, last, copy[y - T]);
    for (int y = top; y <= bottom; ++y, line += step) {
        if (PREFETCH_ISSUED && y + PREFETCH_ROWS <= bottom)
            PrefetchRow(line + PREFETCH_ROWS * step, bytes, L, first, last,
                        copy[y + PREFETCH_ROWS - T]);
        const SCALED_ROW& row = copy[y - T];
        if (row.first > last || row.last < first)
            continue;
        for (const SCALED_RUN* run = row.runs; run < row.runs + row.count; ++run) {
            int from = run->first > first ? run->first : first;
            int to = run->last < last ? run->last : last;
            if (from > to)
                continue;
            AddBytesSaturated(line + bytes * (static_cast<ptrdiff_t>(L) + from),
                              run->pixels + bytes * static_cast<ptrdiff_t>(from - run->first),
                              bytes * static_cast<size_t>(to - from + 1));
            if (lit)
                MarkLitSpan(lit, y, L + from, L + to);
        }
    }
}

// The upright rectangle L..R x T..B (L < R, T < B) showing the upright source rectangle with
// corners (u0, v0) and (u1, v1), rows top..bottom and columns lo..hi of it inside dest. Edges 0
// and 2 are horizontal and never cross a row; edge 1 crosses every row at R showing (u1, v) and
// edge 3 at L showing (u0, v), both with v = (v0 * (B - y) + v1 * (y - T)) / (B - T); edge 3 has
// the smaller column, so it is the left crossing.
void AddUprightQuad(CDibImage* dest, int top, int bottom, int L, int T, int R, int B,
                    const CDibImage* src, int u0, int v0, int u1, int v1, CTextureCache* cache,
                    LIT_TILES* lit)
{
    int width = dest->GetWidth();
    int lo = L < 0 ? 0 : L;
    int hi = R >= width ? width - 1 : R;
    int64_t side = static_cast<int64_t>(R) - L;
    if (cache && cache->Describes(src) && cache->m_copyBytes == dest->PixelBytes() &&
        side == static_cast<int64_t>(B) - T &&
        side <= cache->m_copySides && u0 == 0 && v0 == 0 && u1 == src->GetWidth() - 1 &&
        v1 == src->GetHeight() - 1) {
        AddScaledCopy(dest, top, bottom, lo, hi, L, T, cache->ScaledCopy(static_cast<int>(side)),
                      lit);
        return;
    }
    // The numerator is a weighting of v0 and v1 by row distances summing to B - T < 2^32.
    CQuotientStepper sv;
    sv.StartNumerator(static_cast<int64_t>(v0) * (static_cast<int64_t>(B) - top) +
                          static_cast<int64_t>(v1) * (static_cast<int64_t>(top) - T),
                      static_cast<int64_t>(v1) - v0, static_cast<int64_t>(B) - T);
    if (cache && cache->Describes(src) && u0 < u1 && hi - lo < cache->m_maxDestWidth) {
        if (dest->PixelBytes() == 4)
            AddUprightRuns<4>(dest, top, bottom, lo, hi, L, R, sv, src, u0, u1, cache, lit);
        else
            AddUprightRuns<3>(dest, top, bottom, lo, hi, L, R, sv, src, u0, u1, cache, lit);
        return;
    }
    for (int y = top; y <= bottom; ++y, sv.Next()) {
        int v = static_cast<int>(sv.Value());
        AddSpanPixels(dest, lo, hi, L, R, y, src, u0, v, u1, v);
        if (lit && lo <= hi)
            MarkLitSpan(lit, y, lo, hi);
    }
}

}  // namespace

void AddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                     const QUAD* srcQuad)
{
    AddTexturedQuad(dest, destQuad, src, srcQuad, nullptr);
}

void AddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                     const QUAD* srcQuad, CTextureCache* cache, LIT_TILES* lit)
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
    // Nothing can be added onto such a destination, and such a source reads black everywhere.
    if (!dest->IsDrawable() || !HasPixels(src))
        return;
    // Only visible rows are visited; each span clips its own columns.
    if (minY < 0)
        minY = 0;
    if (maxY >= height)
        maxY = height - 1;

    if (IsUpright(destQuad) && IsUpright(srcQuad) && destQuad->x0 < destQuad->x1 &&
        destQuad->y0 < destQuad->y2) {
        AddUprightQuad(dest, minY, maxY, destQuad->x0, destQuad->y0, destQuad->x1, destQuad->y2,
                       src, srcQuad->x0, srcQuad->y0, srcQuad->x1, srcQuad->y2, cache, lit);
        return;
    }
    // Texel by texel, only the rows and columns the quadrilateral spans are known.
    if (lit)
        for (int y = minY; y <= maxY; ++y)
            MarkLitSpan(lit, y, minX < 0 ? 0 : minX, maxX >= width ? width - 1 : maxX);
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
    if (!dest->IsDrawable() || !HasPixels(src) || y < 0 || y >= dest->GetHeight())
        return;
    int width = dest->GetWidth();
    int lo = xa < xb ? xa : xb;
    int hi = xa < xb ? xb : xa;
    if (hi < 0 || lo >= width)
        return;
    if (lo < 0)
        lo = 0;
    if (hi >= width)
        hi = width - 1;
    if (xa == xb) {
        const unsigned char* row = src->GetLinePtr(va);
        if (!row || ua < 0 || ua >= src->GetWidth())
            return;
        const unsigned char* texel = row + 3 * static_cast<ptrdiff_t>(ua);
        if (texel[0] | texel[1] | texel[2])
            AddTexel(dest->GetLinePtr(y) + dest->PixelBytes() * static_cast<ptrdiff_t>(xa), texel);
        return;
    }
    AddSpanPixels(dest, lo, hi, xa, xb, y, src, ua, va, ub, vb);
}
