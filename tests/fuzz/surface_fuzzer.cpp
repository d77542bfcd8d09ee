// Every drawing operation of the surface library with arbitrary arguments on arbitrary surfaces.
//
// The input is decoded into a sequence of calls on three surfaces. Each call runs on the library
// and on the literal reference (surface/reference) over a twin surface; afterwards the two blocks
// must agree byte for byte, whatever the arguments. Apart from that, the fuzzer keeps a guard of
// its own on the 32-bit arithmetic the operations were first defined in: calls where those formulas
// would leave the range are counted (KOVA_FUZZ_STATS) and named so in a failure, so that a
// disagreement there reads as a question of the widened arithmetic. The row padding of every 24-bit
// surface is poisoned for AddressSanitizer where its granularity allows, and checked to be still
// zero after every call; a source is unpoisoned while it is read, since a texel may be read four
// bytes wide inside the block. Work per input is bounded: blocks of at most MAX_BLOCK_BYTES, and
// calls whose walk would take seconds (a line across the whole int range walks four billion
// points, a disc of radius 2^31 - 1 takes 1.5 billion steps) are left out.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "surface/dib_image.h"
#include "surface/reference/reference_surface.h"
#include "surface/texture_cache.h"
#include "surface/textured_quad.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const int SURFACE_COUNT = 3;
const int MAX_CALLS = 64;
const int64_t MAX_BLOCK_BYTES = int64_t(1) << 22;
const int64_t MAX_WALK = int64_t(1) << 16;
const int MAX_RADIUS = 1 << 15;
const int MAX_STEPPER_CALLS = 1 << 12;
const int UNTOUCHED = -77777;

// The library's surface and its twin, which only the reference draws on.
struct SLOT {
    CDibImage image;
    CDibImage ref;
};

// Raised while a call's 32-bit formulas, as first defined, leave the int range; cleared by Settle.
int g_beyond32 = 0;

// Notes the intermediate values of a call that the 32-bit formulas hold in an int.
void Guard32(std::initializer_list<int64_t> values)
{
    for (int64_t v : values) {
        if (v < INT_MIN || v > INT_MAX)
            g_beyond32 = 1;
    }
}

// Whether a * b leaves the int range; the factors themselves may be wide.
int Guard32Product(int64_t a, int64_t b)
{
    __int128 p = static_cast<__int128>(a) * b;
    return p < INT_MIN || p > INT_MAX;
}

const int g_specialInts[] = {
    INT_MIN, INT_MIN + 1, INT_MIN / 2, -1000000, -65536, -32769, -32768, -32767, -2, -1,
    0, 1, 2, 3, 31, 32, 33, 32767, 32768, 65535, 65536, 1000000, INT_MAX / 2, INT_MAX - 1,
    INT_MAX,
};

int ConsumeSpecial(FuzzedDataProvider& in)
{
    const int count = sizeof(g_specialInts) / sizeof(g_specialInts[0]);
    return g_specialInts[in.ConsumeIntegralInRange(0, count - 1)];
}

// Mostly near the surface, where the clipping decisions are; sometimes anywhere.
int ConsumeCoordinate(FuzzedDataProvider& in, int extent)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: case 1: case 2: case 3:
        return in.ConsumeIntegralInRange(-4, extent + 4);
    case 4:
        return in.ConsumeIntegralInRange(-70000, 70000);
    case 5:
        return ConsumeSpecial(in);
    case 6: {
        // Just inside the ends of the int range, where a step too many would overflow.
        int64_t near = static_cast<int64_t>(ConsumeSpecial(in)) + in.ConsumeIntegralInRange(-4, 4);
        return static_cast<int>(near < INT_MIN ? INT_MIN : near > INT_MAX ? INT_MAX : near);
    }
    default:
        return in.ConsumeIntegral<int>();
    }
}

int ConsumeComponent(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 6:
        return in.ConsumeIntegralInRange(-300, 600);
    case 7:
        return in.ConsumeBool() ? ConsumeSpecial(in) : in.ConsumeIntegral<int>();
    default:
        return in.ConsumeIntegralInRange(0, 255);
    }
}

uint32_t ConsumePackedColor(FuzzedDataProvider& in)
{
    if (in.ConsumeBool())
        return in.ConsumeIntegral<uint32_t>();
    return in.ConsumeIntegralInRange<uint32_t>(0, 0xFFFFFF);
}

int ConsumeSize(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: case 1: case 2: case 3:
        return in.ConsumeIntegralInRange(1, 16);
    case 4:
        return in.ConsumeIntegralInRange(1, 4096);
    case 5:
        return ConsumeSpecial(in);
    case 6: {
        // Widths around the row-size limits of each depth.
        const int edges[] = {INT_MAX / 24, INT_MAX / 24 + 1, INT_MAX / 48, INT_MAX / 48 + 1,
                             (1 << 26) - 31, 1 << 26, INT_MAX - 31, INT_MAX - 30};
        return edges[in.ConsumeIntegralInRange(0, 7)];
    }
    default:
        return in.ConsumeIntegral<int>();
    }
}

int ConsumeDepth(FuzzedDataProvider& in)
{
    const int depths[] = {24, 24, 24, 24, 24, 1, 3, 4, 8, 16, 48, 0, 2, 32, -24, 25};
    if (in.ConsumeIntegralInRange(0, 15) == 15)
        return in.ConsumeIntegral<int>();
    return depths[in.ConsumeIntegralInRange(0, 15)];
}

int Has24BitBlock(const CDibImage& s)
{
    return s.m_bitsPerPixel == 24 && s.m_bits != nullptr;
}

// Poisons (or unpoisons) the bytes after the last pixel of every row. AddressSanitizer tracks
// 8-byte granules, so a padding that shares its granule with the next row stays addressable; the
// zero check below covers those.
void PoisonPadding(CDibImage& s, int poison)
{
    if (!Has24BitBlock(s))
        return;
    int padding = s.m_lineBytes - 3 * s.m_width;
    if (padding <= 0)
        return;
    for (int y = 0; y < s.m_height; ++y) {
        unsigned char* p = s.GetLinePtr(y) + 3 * s.m_width;
        if (poison)
            ASAN_POISON_MEMORY_REGION(p, padding);
        else
            ASAN_UNPOISON_MEMORY_REGION(p, padding);
    }
}

// The library's surface must describe and hold exactly what the reference made of its twin.
void Compare(SLOT& slot, const char* call)
{
    CDibImage& s = slot.image;
    CDibImage& ref = slot.ref;
    const char* where = g_beyond32 ? " (beyond the 32-bit formulas)" : "";
    FUZZ_CHECK(s.m_bitsPerPixel == ref.m_bitsPerPixel && s.m_lineBytes == ref.m_lineBytes &&
                   s.m_width == ref.m_width && s.m_height == ref.m_height &&
                   (s.m_bits != nullptr) == (ref.m_bits != nullptr),
               "%s: surface %d x %d, depth %d, %d bytes a row, block %p; expected %d x %d, "
               "depth %d, %d bytes a row, %s block",
               call, s.m_width, s.m_height, s.m_bitsPerPixel, s.m_lineBytes,
               static_cast<void*>(s.m_bits), ref.m_width, ref.m_height, ref.m_bitsPerPixel,
               ref.m_lineBytes, ref.m_bits ? "a" : "no");
    if (!s.m_bits)
        return;
    FUZZ_CHECK(s.m_rows == s.m_height && s.m_bytesPerRow == s.m_lineBytes &&
                   s.m_bitWidth == 8 * s.m_lineBytes,
               "%s: plane of %d rows, %d bytes and %d bits a row, for a %d-row surface of %d bytes "
               "a row", call, s.m_rows, s.m_bytesPerRow, s.m_bitWidth, s.m_height, s.m_lineBytes);
    int pixelBytes = s.m_bitsPerPixel == 24 ? 3 * s.m_width : s.m_lineBytes;
    PoisonPadding(s, 0);
    for (int y = 0; y < s.m_height; ++y) {
        // Both blocks are bottom-up: row y is stored m_height - 1 - y rows from the start.
        size_t offset = static_cast<size_t>(s.m_height - 1 - y) * static_cast<size_t>(s.m_lineBytes);
        const unsigned char* row = s.m_bits + offset;
        const unsigned char* refRow = ref.m_bits + offset;
        if (std::memcmp(row, refRow, pixelBytes) != 0) {
            int x = 0;
            while (row[x] == refRow[x])
                ++x;
            FUZZ_CHECK(0, "%s%s: row %d differs from byte %d on: %d where %d was expected", call,
                       where, y, x, row[x], refRow[x]);
        }
        for (int i = pixelBytes; i < s.m_lineBytes; ++i)
            FUZZ_CHECK(row[i] == 0, "%s: padding byte %d of row %d is %d", call, i, y, row[i]);
    }
    PoisonPadding(s, 1);
}

// With KOVA_FUZZ_STATS set, how often each call was compared, left uncompared, or changed pixels.
struct CALL_STATS {
    const char* call;
    long compared, beyond32, changed;
};
CALL_STATS g_stats[32];

void PrintStats()
{
    for (const CALL_STATS& st : g_stats) {
        if (st.call)
            std::fprintf(stderr, "%-18s compared %9ld  beyond 32 bits %9ld  changed pixels %9ld\n",
                         st.call, st.compared, st.beyond32, st.changed);
    }
}

CALL_STATS* Stats(const char* call)
{
    static int registered = 0;
    if (!registered) {
        registered = 1;
        std::atexit(PrintStats);
    }
    for (CALL_STATS& st : g_stats) {
        if (st.call == call || !st.call) {
            st.call = call;
            return &st;
        }
    }
    return &g_stats[0];
}

// The reference pixels of the call's surface before the call, taken only for the statistics.
std::vector<unsigned char> g_before;

std::vector<unsigned char> BlockOf(const CDibImage& s)
{
    if (!s.m_bits)
        return {};
    return std::vector<unsigned char>(
        s.m_bits, s.m_bits + static_cast<size_t>(s.m_lineBytes) * static_cast<size_t>(s.m_height));
}

void Settle(SLOT& slot, const char* call)
{
    CALL_STATS* st = std::getenv("KOVA_FUZZ_STATS") ? Stats(call) : nullptr;
    if (st) {
        ++st->compared;
        st->beyond32 += g_beyond32;
        st->changed += BlockOf(slot.ref) != g_before;
    }
    Compare(slot, call);
    g_beyond32 = 0;
}

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

int64_t Steps(int x0, int y0, int x1, int y1)
{
    int64_t dx = Abs64(static_cast<int64_t>(x1) - x0);
    int64_t dy = Abs64(static_cast<int64_t>(y1) - y0);
    return dx > dy ? dx : dy;
}

int Inside(const CDibImage& s, int x, int y)
{
    return 0 <= x && x < s.m_width && 0 <= y && y < s.m_height;
}

// Points a ramp line visits: none when rejected, at most the surface's size when it starts inside.
int64_t GradientLineWalk(const CDibImage& s, int x0, int y0, int x1, int y1, uint32_t c0,
                         uint32_t c1)
{
    if ((x0 < x1 ? x0 : x1) >= s.m_width || (y0 < y1 ? y0 : y1) >= s.m_height ||
        (x0 < x1 ? x1 : x0) < 0 || (y0 < y1 ? y1 : y0) < 0 || y0 == y1)
        return 0;
    if (c0 != c1 && (Inside(s, x0, y0) || Inside(s, x1, y1)))
        return 0;
    return Steps(x0, y0, x1, y1);
}

// The products the 32-bit formulas of a quadrilateral form, on each edge that crosses the rows it
// covers: at the first and last of those rows and at the edge's middle, which bound them.
void GuardQuad(const CDibImage& dest, const QUAD& d, const QUAD& s)
{
    const int dx[4] = {d.x0, d.x1, d.x2, d.x3}, dy[4] = {d.y0, d.y1, d.y2, d.y3};
    const int su[4] = {s.x0, s.x1, s.x2, s.x3}, sv[4] = {s.y0, s.y1, s.y2, s.y3};
    for (int e = 0; e < 4; ++e) {
        int a = e, b = (e + 1) % 4;
        int64_t top = std::max<int64_t>(std::min(dy[a], dy[b]), 0);
        int64_t bottom = std::min<int64_t>(std::max(dy[a], dy[b]), dest.m_height - 1);
        if (dy[a] == dy[b] || top > bottom)
            continue;
        int64_t middle = std::min(std::max((static_cast<int64_t>(dy[a]) + dy[b]) / 2, top), bottom);
        for (int64_t y : {top, middle, bottom}) {
            int64_t fromA = y - dy[a], fromB = y - dy[b];
            int64_t dA = Abs64(fromA), dB = Abs64(fromB);
            Guard32({fromA, fromB, static_cast<int64_t>(dx[b]) - dx[a], dA + dB});
            __int128 u = static_cast<__int128>(su[a]) * dB + static_cast<__int128>(su[b]) * dA;
            __int128 v = static_cast<__int128>(sv[a]) * dB + static_cast<__int128>(sv[b]) * dA;
            if (Guard32Product(fromA, fromB) ||
                Guard32Product(static_cast<int64_t>(dx[b]) - dx[a], fromA) || u < INT_MIN ||
                u > INT_MAX || v < INT_MIN || v > INT_MAX)
                g_beyond32 = 1;
        }
    }
}

// The products k * (c1 - c0) of a ramp or a texel walk from xa to xb, at the ends of its clipped
// run, where they are largest.
void GuardRamp(const CDibImage& s, int xa, int xb, std::initializer_list<int64_t> ranges)
{
    int64_t lo = std::max<int64_t>(std::min(xa, xb), 0);
    int64_t hi = std::min<int64_t>(std::max(xa, xb), s.m_width - 1);
    Guard32({static_cast<int64_t>(xb) - xa});
    for (int64_t range : ranges) {
        Guard32({range});
        if (lo <= hi && (Guard32Product(lo - xa, range) || Guard32Product(hi - xa, range)))
            g_beyond32 = 1;
    }
}

void CallCreate(FuzzedDataProvider& in, SLOT& slot)
{
    int width = ConsumeSize(in);
    int height = ConsumeSize(in);
    int depth = ConsumeDepth(in);
    // Blocks the fuzzer cannot afford are left to the unit tests; every refusal that comes before
    // the allocation is exercised.
    int64_t bytes = RefCreateBlockBytes(width, height, depth);
    if (bytes > MAX_BLOCK_BYTES)
        return;
    FUZZ_TRACE("Create(%d, %d, %d)", width, height, depth);
    int got = slot.image.Create(width, height, depth);
    FUZZ_CHECK(got == (bytes >= 0), "Create(%d, %d, %d) gave %d, expected %d", width, height,
               depth, got, bytes >= 0);
    // The row in bits must fit the surface's 32-bit fields: a width beyond is refused, never
    // wrapped into a small block.
    int bits;
    if (depth != 3 && (__builtin_mul_overflow(width, depth, &bits) || bits > INT_MAX - 31))
        FUZZ_CHECK(!got, "Create(%d, %d, %d): a row of more than 2^31 bits was accepted", width,
                   height, depth);
    if (got)
        FUZZ_CHECK(static_cast<int64_t>(slot.image.m_lineBytes) * height == bytes &&
                       slot.image.m_width == width && slot.image.m_height == height &&
                       slot.image.m_bitsPerPixel == depth,
                   "Create(%d, %d, %d) made %d x %d, depth %d, %d bytes a row; expected %lld "
                   "bytes in all", width, height, depth, slot.image.m_width, slot.image.m_height,
                   slot.image.m_bitsPerPixel, slot.image.m_lineBytes, static_cast<long long>(bytes));
    // The twin is made alike, so that both start from the same black block.
    if (got)
        slot.ref.Create(width, height, depth);
    else if (bytes == REF_REFUSED_SIZE)
        slot.ref.Destroy();
    PoisonPadding(slot.image, 1);
    Compare(slot, "Create");
}

void CallPixel(FuzzedDataProvider& in, SLOT& slot, int which)
{
    CDibImage& s = slot.image;
    int x = ConsumeCoordinate(in, s.m_width);
    int y = ConsumeCoordinate(in, s.m_height);
    if (which == 0) {
        int r = UNTOUCHED, g = UNTOUCHED, b = UNTOUCHED;
        int er = UNTOUCHED, eg = UNTOUCHED, eb = UNTOUCHED;
        FUZZ_TRACE("GetPixelRGB(%d, %d)", x, y);
        int got = s.GetPixelRGB(x, y, &r, &g, &b);
        int expected = RefGetPixel(&slot.ref, x, y, &er, &eg, &eb);
        FUZZ_CHECK(got == expected && r == er && g == eg && b == eb,
                   "GetPixelRGB(%d, %d) gave %d (%d, %d, %d), expected %d (%d, %d, %d)", x, y, got,
                   r, g, b, expected, er, eg, eb);
        return;
    }
    int r = ConsumeComponent(in), g = ConsumeComponent(in), b = ConsumeComponent(in);
    int got, expected;
    if (which == 1) {
        FUZZ_TRACE("SetPixelRGB(%d, %d, %d, %d, %d)", x, y, r, g, b);
        expected = RefSetPixel(&slot.ref, x, y, r, g, b);
        got = s.SetPixelRGB(x, y, r, g, b);
    } else {
        FUZZ_TRACE("AddPixelRGB(%d, %d, %d, %d, %d)", x, y, r, g, b);
        expected = RefAddPixel(&slot.ref, x, y, r, g, b);
        got = s.AddPixelRGB(x, y, r, g, b);
    }
    FUZZ_CHECK(got == expected, "%s(%d, %d, %d, %d, %d) gave %d, expected %d",
               which == 1 ? "SetPixelRGB" : "AddPixelRGB", x, y, r, g, b, got, expected);
    Settle(slot, which == 1 ? "SetPixelRGB" : "AddPixelRGB");
}

void CallRun(FuzzedDataProvider& in, SLOT& slot, int which)
{
    CDibImage& s = slot.image;
    int x0 = ConsumeCoordinate(in, s.m_width);
    int x1 = ConsumeCoordinate(in, s.m_width);
    int y = ConsumeCoordinate(in, s.m_height);
    int r0 = ConsumeComponent(in), g0 = ConsumeComponent(in), b0 = ConsumeComponent(in);
    if (which == 0) {
        FUZZ_TRACE("FillHLine(%d, %d, %d, %d, %d, %d)", x0, x1, y, r0, g0, b0);
        RefFillHLine(&slot.ref, x0, x1, y, r0, g0, b0);
        s.FillHLine(x0, x1, y, r0, g0, b0);
        Settle(slot, "FillHLine");
    } else if (which == 1) {
        FUZZ_TRACE("AddHLine(%d, %d, %d, %d, %d, %d)", x0, x1, y, r0, g0, b0);
        RefAddHLine(&slot.ref, x0, x1, y, r0, g0, b0);
        s.AddHLine(x0, x1, y, r0, g0, b0);
        Settle(slot, "AddHLine");
    } else {
        int r1 = ConsumeComponent(in), g1 = ConsumeComponent(in), b1 = ConsumeComponent(in);
        FUZZ_TRACE("AddGradientHLine(%d, %d, %d, %d, %d, %d, %d, %d, %d)", x0, x1, y, r0, g0, b0,
                   r1, g1, b1);
        GuardRamp(s, x0, x1, {static_cast<int64_t>(r1) - r0, static_cast<int64_t>(g1) - g0,
                              static_cast<int64_t>(b1) - b0});
        Guard32({static_cast<int64_t>(r0) + r1, static_cast<int64_t>(g0) + g1,
                 static_cast<int64_t>(b0) + b1});
        RefAddGradientHLine(&slot.ref, x0, x1, y, r0, g0, b0, r1, g1, b1);
        s.AddGradientHLine(x0, x1, y, r0, g0, b0, r1, g1, b1);
        Settle(slot, "AddGradientHLine");
    }
}

void CallFillRect(FuzzedDataProvider& in, SLOT& slot)
{
    CDibImage& s = slot.image;
    int x0 = ConsumeCoordinate(in, s.m_width), y0 = ConsumeCoordinate(in, s.m_height);
    int x1 = ConsumeCoordinate(in, s.m_width), y1 = ConsumeCoordinate(in, s.m_height);
    int r = ConsumeComponent(in), g = ConsumeComponent(in), b = ConsumeComponent(in);
    FUZZ_TRACE("FillRect(%d, %d, %d, %d, %d, %d, %d)", x0, y0, x1, y1, r, g, b);
    RefFillRect(&slot.ref, x0, y0, x1, y1, r, g, b);
    s.FillRect(x0, y0, x1, y1, r, g, b);
    Settle(slot, "FillRect");
}

void CallFillCircle(FuzzedDataProvider& in, SLOT& slot)
{
    CDibImage& s = slot.image;
    int cx = ConsumeCoordinate(in, s.m_width), cy = ConsumeCoordinate(in, s.m_height);
    int radius;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: radius = in.ConsumeIntegralInRange(-4, 64); break;
    case 1: radius = in.ConsumeIntegralInRange(-MAX_RADIUS, MAX_RADIUS); break;
    case 2: radius = ConsumeSpecial(in); break;
    default: radius = in.ConsumeIntegral<int>(); break;
    }
    int r = ConsumeComponent(in), g = ConsumeComponent(in), b = ConsumeComponent(in);
    // A negative radius takes one step whatever its size; a positive one about radius / sqrt(2).
    if (radius > MAX_RADIUS)
        return;
    FUZZ_TRACE("FillCircle(%d, %d, %d, %d, %d, %d)", cx, cy, radius, r, g, b);
    Guard32({2 * static_cast<int64_t>(radius) - 3, static_cast<int64_t>(cx) - radius,
             static_cast<int64_t>(cx) + radius, static_cast<int64_t>(cy) - radius,
             static_cast<int64_t>(cy) + radius});
    RefFillCircle(&slot.ref, cx, cy, radius, r, g, b);
    s.FillCircle(cx, cy, radius, r, g, b);
    Settle(slot, "FillCircle");
}

void CallLine(FuzzedDataProvider& in, SLOT& slot, int gradient)
{
    CDibImage& s = slot.image;
    int x0 = ConsumeCoordinate(in, s.m_width), y0 = ConsumeCoordinate(in, s.m_height);
    int x1 = ConsumeCoordinate(in, s.m_width), y1 = ConsumeCoordinate(in, s.m_height);
    if (!gradient) {
        int r = ConsumeComponent(in), g = ConsumeComponent(in), b = ConsumeComponent(in);
        if (y0 != y1 && Steps(x0, y0, x1, y1) > MAX_WALK)
            return;
        FUZZ_TRACE("AddLine(%d, %d, %d, %d, %d, %d, %d)", x0, y0, x1, y1, r, g, b);
        Guard32({Steps(x0, y0, x1, y1) + 1});
        RefAddLine(&slot.ref, x0, y0, x1, y1, r, g, b);
        s.AddLine(x0, y0, x1, y1, r, g, b);
        Settle(slot, "AddLine");
        return;
    }
    uint32_t c0 = ConsumePackedColor(in);
    uint32_t c1 = in.ConsumeIntegralInRange(0, 3) == 0 ? c0 : ConsumePackedColor(in);
    if (GradientLineWalk(s, x0, y0, x1, y1, c0, c1) > MAX_WALK)
        return;
    FUZZ_TRACE("AddGradientLine(%d, %d, %d, %d, 0x%08x, 0x%08x)", x0, y0, x1, y1, c0, c1);
    Guard32({Steps(x0, y0, x1, y1) + 1});
    if (Guard32Product(Steps(x0, y0, x1, y1), 255))
        g_beyond32 = 1;
    RefAddGradientLine(&slot.ref, x0, y0, x1, y1, c0, c1);
    s.AddGradientLine(x0, y0, x1, y1, c0, c1);
    Settle(slot, "AddGradientLine");
}

// The stepper against its closed form: point k lies k steps along the major axis and
// floor(k * minor / major) steps along the minor one, exact for any two int points.
void CallStepper(FuzzedDataProvider& in)
{
    int x0 = ConsumeCoordinate(in, 16), y0 = ConsumeCoordinate(in, 16);
    int x1 = ConsumeCoordinate(in, 16), y1 = ConsumeCoordinate(in, 16);
    int calls = in.ConsumeIntegralInRange(0, MAX_STEPPER_CALLS);
    FUZZ_TRACE("CLineStepper(%d, %d, %d, %d), %d calls", x0, y0, x1, y1, calls);
    int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    uint64_t adx = static_cast<uint64_t>(Abs64(dx)), ady = static_cast<uint64_t>(Abs64(dy));
    int stepX = (dx > 0) - (dx < 0), stepY = (dy > 0) - (dy < 0);
    int yMajor = adx <= ady;
    uint64_t major = yMajor ? ady : adx, minor = yMajor ? adx : ady;
    CLineStepper stepper(x0, y0, x1, y1);
    REF_STEPPER reference;
    RefStepperInit(&reference, x0, y0, x1, y1);
    for (int k = 0; k < calls; ++k) {
        int x = UNTOUCHED, y = UNTOUCHED;
        int got = stepper.GetNextPoint(&x, &y);
        // The reference's own stepper, which the reference's lines walk, follows the same form.
        int rx = UNTOUCHED, ry = UNTOUCHED;
        int refGot = RefStepperNext(&reference, &rx, &ry);
        FUZZ_CHECK(refGot == got && rx == x && ry == y,
                   "RefStepperNext(%d, %d, %d, %d): call %d gave %d (%d, %d), the library %d "
                   "(%d, %d)", x0, y0, x1, y1, k + 1, refGot, rx, ry, got, x, y);
        int expected = static_cast<uint64_t>(k) <= major;
        FUZZ_CHECK(got == expected, "CLineStepper(%d, %d, %d, %d): call %d gave %d, expected %d",
                   x0, y0, x1, y1, k + 1, got, expected);
        if (!got) {
            FUZZ_CHECK(x == UNTOUCHED && y == UNTOUCHED,
                       "CLineStepper(%d, %d, %d, %d): call %d returned 0 and wrote (%d, %d)", x0,
                       y0, x1, y1, k + 1, x, y);
            continue;
        }
        int64_t along = k;
        int64_t across = major == 0 ? 0
                                    : static_cast<int64_t>(static_cast<unsigned __int128>(k) *
                                                           minor / major);
        int64_t ex = x0 + (yMajor ? across : along) * stepX;
        int64_t ey = y0 + (yMajor ? along : across) * stepY;
        FUZZ_CHECK(x == ex && y == ey,
                   "CLineStepper(%d, %d, %d, %d): point %d is (%d, %d), expected (%lld, %lld)",
                   x0, y0, x1, y1, k, x, y, static_cast<long long>(ex),
                   static_cast<long long>(ey));
    }
}

void ConsumeQuad(FuzzedDataProvider& in, const CDibImage& on, QUAD* quad)
{
    int* corners[8] = {&quad->x0, &quad->y0, &quad->x1, &quad->y1,
                       &quad->x2, &quad->y2, &quad->x3, &quad->y3};
    for (int i = 0; i < 8; ++i)
        *corners[i] = ConsumeCoordinate(in, i % 2 ? on.m_height : on.m_width);
}

void SetRectQuad(QUAD* quad, int left, int top, int right, int bottom)
{
    *quad = {left, top, right, top, right, bottom, left, bottom};
}

void CallTexturedQuad(FuzzedDataProvider& in, SLOT& dest, SLOT& src)
{
    QUAD destQuad, srcQuad;
    if (in.ConsumeBool()) {
        // The frame cycle's call: the whole source onto an upright square around a point.
        int cx = ConsumeCoordinate(in, dest.image.m_width);
        int cy = ConsumeCoordinate(in, dest.image.m_height);
        int r = in.ConsumeIntegralInRange(0, 40000);
        int64_t left = static_cast<int64_t>(cx) - r, top = static_cast<int64_t>(cy) - r;
        if (left < INT_MIN || top < INT_MIN || left + 2 * r > INT_MAX || top + 2 * r > INT_MAX)
            return;
        SetRectQuad(&destQuad, static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(left + 2 * r), static_cast<int>(top + 2 * r));
        SetRectQuad(&srcQuad, 0, 0, src.image.m_width - 1, src.image.m_height - 1);
    } else if (in.ConsumeBool()) {
        // Corners packed close together: self-crossing shapes and edges that tie on a column.
        int* corners[16] = {&destQuad.x0, &destQuad.y0, &destQuad.x1, &destQuad.y1,
                            &destQuad.x2, &destQuad.y2, &destQuad.x3, &destQuad.y3,
                            &srcQuad.x0, &srcQuad.y0, &srcQuad.x1, &srcQuad.y1,
                            &srcQuad.x2, &srcQuad.y2, &srcQuad.x3, &srcQuad.y3};
        for (int i = 0; i < 16; ++i)
            *corners[i] = in.ConsumeIntegralInRange(-1, 9);
    } else {
        ConsumeQuad(in, dest.image, &destQuad);
        ConsumeQuad(in, src.image, &srcQuad);
    }
    FUZZ_TRACE("AddTexturedQuad(dest (%d,%d) (%d,%d) (%d,%d) (%d,%d), src (%d,%d) (%d,%d) (%d,%d) "
               "(%d,%d))", destQuad.x0, destQuad.y0, destQuad.x1, destQuad.y1, destQuad.x2,
               destQuad.y2, destQuad.x3, destQuad.y3, srcQuad.x0, srcQuad.y0, srcQuad.x1,
               srcQuad.y1, srcQuad.x2, srcQuad.y2, srcQuad.x3, srcQuad.y3);
    GuardQuad(dest.image, destQuad, srcQuad);
    RefAddTexturedQuad(&dest.ref, &destQuad, &src.ref, &srcQuad);
    PoisonPadding(src.image, 0);
    AddTexturedQuad(&dest.image, &destQuad, &src.image, &srcQuad);
    PoisonPadding(src.image, 1);
    Settle(dest, "AddTexturedQuad");
}

// The frame cycle's way: a cache built from the source as it is, then upright squares showing the
// whole source (small ones come from its scaled copies) and upright rectangles (black texels passed
// over by runs), or any quadrilateral. A cache of another surface must simply not be used.
void CallCachedTexturedQuad(FuzzedDataProvider& in, SLOT& dest, SLOT& src, SLOT& stranger)
{
    int room = in.ConsumeBool() ? dest.image.m_width : in.ConsumeIntegralInRange(1, 64);
    int ofStranger = in.ConsumeIntegralInRange(0, 7) == 0;
    QUAD destQuad, srcQuad;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: case 1: {
        int cx = ConsumeCoordinate(in, dest.image.m_width);
        int cy = ConsumeCoordinate(in, dest.image.m_height);
        int r = in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 120 : 40000);
        int64_t left = static_cast<int64_t>(cx) - r, top = static_cast<int64_t>(cy) - r;
        if (left < INT_MIN || top < INT_MIN || left + 2 * r > INT_MAX || top + 2 * r > INT_MAX)
            return;
        SetRectQuad(&destQuad, static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(left + 2 * r), static_cast<int>(top + 2 * r));
        SetRectQuad(&srcQuad, 0, 0, src.image.m_width - 1, src.image.m_height - 1);
        break;
    }
    case 2: {
        int left = ConsumeCoordinate(in, dest.image.m_width);
        int top = ConsumeCoordinate(in, dest.image.m_height);
        int right = ConsumeCoordinate(in, dest.image.m_width);
        int bottom = ConsumeCoordinate(in, dest.image.m_height);
        SetRectQuad(&destQuad, left, top, right, bottom);
        int u0 = ConsumeCoordinate(in, src.image.m_width);
        int v0 = ConsumeCoordinate(in, src.image.m_height);
        int u1 = ConsumeCoordinate(in, src.image.m_width);
        int v1 = ConsumeCoordinate(in, src.image.m_height);
        SetRectQuad(&srcQuad, u0, v0, u1, v1);
        break;
    }
    default:
        ConsumeQuad(in, dest.image, &destQuad);
        ConsumeQuad(in, src.image, &srcQuad);
        break;
    }
    FUZZ_TRACE("AddTexturedQuad(dest (%d,%d) (%d,%d) (%d,%d) (%d,%d), src (%d,%d) (%d,%d) (%d,%d) "
               "(%d,%d), cache of %s with room for %d)", destQuad.x0, destQuad.y0, destQuad.x1,
               destQuad.y1, destQuad.x2, destQuad.y2, destQuad.x3, destQuad.y3, srcQuad.x0,
               srcQuad.y0, srcQuad.x1, srcQuad.y1, srcQuad.x2, srcQuad.y2, srcQuad.x3, srcQuad.y3,
               ofStranger ? "another surface" : "the source", room);
    CTextureCache cache;
    SLOT& described = ofStranger ? stranger : src;
    PoisonPadding(described.image, 0);
    cache.Build(&described.image, room);
    PoisonPadding(described.image, 1);
    GuardQuad(dest.image, destQuad, srcQuad);
    RefAddTexturedQuad(&dest.ref, &destQuad, &src.ref, &srcQuad);
    PoisonPadding(src.image, 0);
    AddTexturedQuad(&dest.image, &destQuad, &src.image, &srcQuad, &cache);
    PoisonPadding(src.image, 1);
    Settle(dest, "cached AddTexturedQuad");
}

void CallTexturedSpan(FuzzedDataProvider& in, SLOT& dest, SLOT& src)
{
    int xa = ConsumeCoordinate(in, dest.image.m_width);
    int xb = ConsumeCoordinate(in, dest.image.m_width);
    int y = ConsumeCoordinate(in, dest.image.m_height);
    int ua = ConsumeCoordinate(in, src.image.m_width);
    int va = ConsumeCoordinate(in, src.image.m_height);
    int ub = ConsumeCoordinate(in, src.image.m_width);
    int vb = ConsumeCoordinate(in, src.image.m_height);
    FUZZ_TRACE("AddTexturedSpan(%d, %d, %d, src, %d, %d, %d, %d)", xa, xb, y, ua, va, ub, vb);
    GuardRamp(dest.image, xa, xb, {static_cast<int64_t>(ub) - ua, static_cast<int64_t>(vb) - va});
    RefAddTexturedSpan(&dest.ref, xa, xb, y, &src.ref, ua, va, ub, vb);
    PoisonPadding(src.image, 0);
    AddTexturedSpan(&dest.image, xa, xb, y, &src.image, ua, va, ub, vb);
    PoisonPadding(src.image, 1);
    Settle(dest, "AddTexturedSpan");
}

// Gives every pixel a colour of its own, some black, so that copies and additions show which
// pixel went where.
void Paint(SLOT& slot, uint32_t seed, int blackEvery)
{
    CDibImage& s = slot.image;
    if (!Has24BitBlock(s))
        return;
    FUZZ_TRACE("Paint(0x%08x, %d)", seed, blackEvery);
    for (int y = 0; y < s.m_height; ++y) {
        for (int x = 0; x < s.m_width; ++x) {
            uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u;
            h ^= static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            int r = h & 0xFF, g = (h >> 8) & 0xFF, b = (h >> 16) & 0xFF;
            if (blackEvery && (h >> 24) % (blackEvery + 1) == 0)
                r = g = b = 0;
            s.SetPixelRGB(x, y, r, g, b);
            RefSetPixel(&slot.ref, x, y, r, g, b);
        }
    }
    Compare(slot, "Paint");
}

void CallPaint(FuzzedDataProvider& in, SLOT& slot)
{
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    Paint(slot, seed, in.ConsumeIntegralInRange(0, 7));
}

// Every input starts from three small 24-bit surfaces, two of them painted, so that the textured
// calls have something to show from their first call on.
void SetUp(FuzzedDataProvider& in, SLOT slots[SURFACE_COUNT])
{
    for (int i = 0; i < SURFACE_COUNT; ++i) {
        int width = in.ConsumeIntegralInRange(1, 40);
        int height = in.ConsumeIntegralInRange(1, 40);
        FUZZ_TRACE("Create(%d, %d, 24)", width, height);
        slots[i].image.Create(width, height, 24);
        slots[i].ref.Create(width, height, 24);
        PoisonPadding(slots[i].image, 1);
        if (i > 0)
            Paint(slots[i], in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange(0, 3));
    }
}

// Row pointers of every depth: the right address, and a whole row behind it.
void CallLinePtr(FuzzedDataProvider& in, SLOT& slot)
{
    CDibImage& s = slot.image;
    int y = ConsumeCoordinate(in, s.m_height);
    FUZZ_TRACE("GetLinePtr(%d)", y);
    unsigned char* row = s.GetLinePtr(y);
    if (y < 0 || y >= s.m_height || !s.m_bits) {
        FUZZ_CHECK(row == nullptr, "GetLinePtr(%d) on %d rows gave a row", y, s.m_height);
        return;
    }
    unsigned char* expected = s.GetBits() + static_cast<ptrdiff_t>(s.m_height - 1 - y) *
                                                static_cast<ptrdiff_t>(s.m_lineBytes);
    FUZZ_CHECK(row == expected, "GetLinePtr(%d) gave %p, expected %p", y, static_cast<void*>(row),
               static_cast<void*>(expected));
    FUZZ_CHECK(s.GetLinePtr(s.m_height - 1) == s.GetBits(),
               "the bottom row is not the start of the block");
    int length = Has24BitBlock(s) ? 3 * s.m_width : s.m_lineBytes;
    volatile unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum = sum + row[i];
}

void CallHelpers(FuzzedDataProvider& in)
{
    int a = ConsumeCoordinate(in, 16), b = ConsumeCoordinate(in, 16);
    FUZZ_CHECK(Sign(a) == (a > 0) - (a < 0), "Sign(%d) gave %d", a, Sign(a));
    PIXEL_RECT rect;
    rect.left = ConsumeCoordinate(in, 16);
    rect.top = ConsumeCoordinate(in, 16);
    rect.right = ConsumeCoordinate(in, 16);
    rect.bottom = ConsumeCoordinate(in, 16);
    int inside = rect.left <= a && a <= rect.right && rect.top <= b && b <= rect.bottom;
    FUZZ_CHECK(PointInRect(a, b, &rect) == inside, "PointInRect(%d, %d) gave %d", a, b,
               PointInRect(a, b, &rect));
    int sa = a, sb = b;
    SwapInts(&sa, &sb);
    FUZZ_CHECK(sa == b && sb == a, "SwapInts(%d, %d) gave %d, %d", a, b, sa, sb);
    uint32_t color = in.ConsumeIntegral<uint32_t>();
    int r = UNTOUCHED, g = UNTOUCHED, bl = UNTOUCHED;
    SplitColor(color, &r, &g, &bl);
    FUZZ_CHECK(r == static_cast<int>(color & 0xFF) && g == static_cast<int>((color >> 8) & 0xFF) &&
                   bl == static_cast<int>((color >> 16) & 0xFF),
               "SplitColor(0x%08x) gave %d, %d, %d", color, r, g, bl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    SLOT slots[SURFACE_COUNT];
    g_beyond32 = 0;
    SetUp(in, slots);
    for (int call = 0; call < MAX_CALLS && in.remaining_bytes() > 0; ++call) {
        int which = in.ConsumeIntegralInRange(0, SURFACE_COUNT - 1);
        SLOT& slot = slots[which];
        int otherIndex = (which + 1 + in.ConsumeIntegralInRange(0, 1)) % SURFACE_COUNT;
        SLOT& other = slots[otherIndex];
        SLOT& third = slots[SURFACE_COUNT - which - otherIndex];
        if (std::getenv("KOVA_FUZZ_STATS"))
            g_before = BlockOf(slot.ref);
        switch (in.ConsumeIntegralInRange(0, 21)) {
        case 0: case 1: CallCreate(in, slot); break;
        case 2:
            FUZZ_TRACE("Destroy()");
            slot.image.Destroy();
            slot.ref.Destroy();
            Compare(slot, "Destroy");
            break;
        case 3: CallPixel(in, slot, 0); break;
        case 4: CallPixel(in, slot, 1); break;
        case 5: CallPixel(in, slot, 2); break;
        case 6: CallRun(in, slot, 0); break;
        case 7: CallRun(in, slot, 1); break;
        case 8: CallRun(in, slot, 2); break;
        case 9: CallFillRect(in, slot); break;
        case 10: CallFillCircle(in, slot); break;
        case 11: CallLine(in, slot, 0); break;
        case 12: CallLine(in, slot, 1); break;
        case 13: CallStepper(in); break;
        case 14: case 15: CallTexturedQuad(in, slot, other); break;
        case 16: CallTexturedSpan(in, slot, other); break;
        case 17: CallLinePtr(in, slot); break;
        case 18: CallPaint(in, slot); break;
        case 19: case 20: CallCachedTexturedQuad(in, slot, other, third); break;
        default: CallHelpers(in); break;
        }
    }
    for (int i = 0; i < SURFACE_COUNT; ++i)
        Compare(slots[i], "the end");
    return 0;
}
