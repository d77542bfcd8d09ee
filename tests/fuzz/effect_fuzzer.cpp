// The effect at arbitrary drawing-area sizes and seeds, and its functions with arbitrary arguments.
//
// The main path is the saver's own: start at a size and a seed, draw and present a few frames
// (with runs of motion between them, to reach particles late in their lives), stop. The row
// padding of the frame is poisoned for AddressSanitizer, and that of the frame and the sprite
// checked to be zero after every frame; the presented picture is read whole, with the stride the
// display assumes; the sprite must not change after it is built, and no particle may be drawn
// nearer than depth 0.5. Work per input is bounded: frames of at most MAX_FRAME_PIXELS, sprites of
// at most MAX_SPRITE_PIXELS (a height of 32767 asks for a sprite of 6553 x 6553, 43 million
// distances, too slow to fuzz).
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/frame_cycle.h"
#include "effect/frame_hash.h"
#include "effect/glow_sprite.h"
#include "effect/particles.h"
#include "effect/platform.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const int64_t MAX_FRAME_PIXELS = int64_t(1) << 21;
const int64_t MAX_SPRITE_PIXELS = int64_t(1) << 21;
const int MAX_FRAMES = 4;
const int MAX_MOTION = 2000;

// What the last presentation received.
int g_presented = 0;
DIB_HEADER g_header;
const unsigned char* g_bits = nullptr;
volatile unsigned g_sink = 0;

}  // namespace

uint32_t PlatformMilliseconds()
{
    return 12345;
}

// Reads the whole picture the way SetDIBitsToDevice would: H rows of 3 x W bytes, rounded up to
// whole words.
void PlatformPresent(void* hdc, const DIB_HEADER* header, const unsigned char* bits)
{
    FUZZ_CHECK(hdc == &g_presented, "presented to another device context");
    ++g_presented;
    g_header = *header;
    g_bits = bits;
    if (!bits || header->biWidth < 1 || header->biHeight < 1)
        return;
    size_t stride = (3 * static_cast<size_t>(header->biWidth) + 3) & ~static_cast<size_t>(3);
    for (int32_t y = 0; y < header->biHeight; ++y) {
        const unsigned char* row = bits + y * stride;
        unsigned sum = 0;
        for (size_t i = 0; i < 3 * static_cast<size_t>(header->biWidth); ++i)
            sum += row[i];
        g_sink = g_sink + sum;
    }
}

namespace {

void PoisonPadding(CDibImage& s, int poison)
{
    if (!s.GetBits())
        return;
    int padding = s.m_lineBytes - 3 * s.GetWidth();
    for (int y = 0; y < s.GetHeight() && padding > 0; ++y) {
        unsigned char* p = s.GetLinePtr(y) + 3 * s.GetWidth();
        if (poison)
            ASAN_POISON_MEMORY_REGION(p, padding);
        else
            ASAN_UNPOISON_MEMORY_REGION(p, padding);
    }
}

// Checks that the padding is still zero; poisons it again when `poison` says so.
void CheckPadding(CDibImage& s, const char* name, int poison)
{
    if (!s.GetBits())
        return;
    PoisonPadding(s, 0);
    for (int y = 0; y < s.GetHeight(); ++y) {
        const unsigned char* row = s.GetLinePtr(y);
        for (int i = 3 * s.GetWidth(); i < s.m_lineBytes; ++i)
            FUZZ_CHECK(row[i] == 0, "%s: padding byte %d of row %d is %d", name, i, y, row[i]);
    }
    if (poison)
        PoisonPadding(s, 1);
}

short ConsumeSide(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: case 1: case 2:
        return in.ConsumeIntegralInRange<short>(1, 64);
    case 3: case 4:
        return in.ConsumeIntegralInRange<short>(1, 2048);
    case 5:
        return in.ConsumeIntegralInRange<short>(1, 32767);
    case 6: {
        const short sides[] = {1, 2, 4, 5, 6, 9, 10, 34, 35, 36, 112, 152, 600, 768, 1080, 32767};
        return sides[in.ConsumeIntegralInRange(0, 15)];
    }
    default:
        // The 16-bit globals can hold what no window has: no size, or a negative one.
        return in.ConsumeIntegralInRange<short>(-32768, 0);
    }
}

void CheckParticles(const char* when)
{
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        const PARTICLE& p = g_particles[n - 1];
        FUZZ_CHECK(p.z >= 0.5, "%s: particle %d at depth %.17g", when, n, p.z);
    }
}

// The saver's path: start, frames with motion between them, stop.
void RunEffect(FuzzedDataProvider& in)
{
    short w = ConsumeSide(in);
    short h = ConsumeSide(in);
    int64_t side = h / 5;
    if (static_cast<int64_t>(w) * h > MAX_FRAME_PIXELS ||
        (side > 0 && side * side > MAX_SPRITE_PIXELS))
        return;
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    int frames = in.ConsumeIntegralInRange(1, MAX_FRAMES);
    FUZZ_TRACE("start %d x %d, seed %u, %d frames", w, h, seed, frames);
    g_screenWidth = w;
    g_screenHeight = h;
    StartEffectSeeded(seed);

    int frameMade = w >= 1 && h >= 1;
    FUZZ_CHECK((g_frame.GetBits() != nullptr) == frameMade &&
                   g_frame.GetWidth() == (frameMade ? w : 0) &&
                   g_frame.GetHeight() == (frameMade ? h : 0),
               "frame of %d x %d for an area of %d x %d", g_frame.GetWidth(), g_frame.GetHeight(),
               w, h);
    int spriteMade = side >= 1;
    FUZZ_CHECK((g_sprite.GetBits() != nullptr) == spriteMade &&
                   g_sprite.GetWidth() == (spriteMade ? side : 0) &&
                   g_sprite.GetHeight() == (spriteMade ? side : 0),
               "sprite of %d x %d for a height of %d", g_sprite.GetWidth(), g_sprite.GetHeight(),
               h);
    CheckParticles("start");
    // The sprite is only read, and a texel may be read four bytes wide inside its block: its
    // padding is checked, not poisoned.
    PoisonPadding(g_frame, 1);
    CheckPadding(g_sprite, "sprite", 0);
    uint64_t sprite = HashBlock(BlockOf(g_sprite));

    for (int f = 0; f < frames; ++f) {
        int motion = 0;
        if (in.ConsumeIntegralInRange(0, 3) == 0)
            motion = in.ConsumeIntegralInRange(0, MAX_MOTION);
        for (int i = 0; i < motion; ++i)
            AdvanceParticles();
        CheckParticles("motion");
        g_presented = 0;
        RenderFrame(&g_presented);
        FUZZ_CHECK(g_presented == 1, "%d presentations in a frame", g_presented);
        FUZZ_CHECK(g_header.biSize == 40 && g_header.biWidth == w && g_header.biHeight == h &&
                       g_header.biPlanes == 1 && g_header.biBitCount == 24 &&
                       g_header.biCompression == 0,
                   "header %u, %d x %d, %u planes, %u bits, compression %u", g_header.biSize,
                   g_header.biWidth, g_header.biHeight, g_header.biPlanes, g_header.biBitCount,
                   g_header.biCompression);
        FUZZ_CHECK(g_bits == (frameMade ? g_frame.GetBits() : nullptr),
                   "presented bits %p, frame block %p", static_cast<const void*>(g_bits),
                   static_cast<void*>(g_frame.GetBits()));
        CheckParticles("frame");
        CheckPadding(g_frame, "frame", 1);
    }
    CheckPadding(g_sprite, "sprite", 0);
    FUZZ_CHECK(HashBlock(BlockOf(g_sprite)) == sprite, "the frames changed the sprite");
    StopEffect();
    FUZZ_CHECK(!g_frame.GetBits() && !g_sprite.GetBits() && g_frame.GetWidth() == 0 &&
                   g_sprite.GetWidth() == 0,
               "the surfaces outlive StopEffect");
}

double ConsumeDouble(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        const double specials[] = {0.0, -0.0, 0.5, 1e-8, -1e-8, 5e-9, 1e300, -1e300, INFINITY,
                                   -INFINITY, NAN, 1e-310, 400, 500, 0.49999999999999994};
        return specials[in.ConsumeIntegralInRange(0, 14)];
    }
    case 1:
        return in.ConsumeFloatingPointInRange(-1e6, 1e6);
    default: {
        uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
}

int SameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The geometry with arbitrary doubles: defined for all of them, and the projection refuses exactly
// the depths near zero and NaN, without writing.
void RunMath(FuzzedDataProvider& in)
{
    double x = ConsumeDouble(in), y = ConsumeDouble(in), z = ConsumeDouble(in);
    double focal = ConsumeDouble(in);
    double outX = 7, outY = 9;
    int made = ProjectPoint(x, y, z, focal, &outX, &outY);
    int refused = std::isnan(z) || std::fabs(z) < 1e-8;
    FUZZ_CHECK(made == !refused, "ProjectPoint at depth %.17g gave %d", z, made);
    if (made) {
        double k = focal / z;
        FUZZ_CHECK(SameDouble(outX, k * x) && SameDouble(outY, k * y),
                   "ProjectPoint(%.17g, %.17g, %.17g, %.17g) gave (%.17g, %.17g)", x, y, z, focal,
                   outX, outY);
    } else {
        FUZZ_CHECK(outX == 7 && outY == 9, "a refused projection wrote its outputs");
    }
    double cx = ConsumeDouble(in), cy = ConsumeDouble(in), angle = ConsumeDouble(in);
    double ax = x, ay = y, bx, by;
    RotatePointByAngle(cx, cy, x, y, angle, &bx, &by);
    RotatePointByAngle(cx, cy, ax, ay, angle, &ax, &ay);
    FUZZ_CHECK(SameDouble(ax, bx) && SameDouble(ay, by),
               "RotatePointByAngle in place differs from into fresh variables");
    g_sink = g_sink + static_cast<unsigned>(std::isnan(Distance(x, y, cx, cy)));
    g_sink = g_sink + static_cast<unsigned>(std::isnan(DegToRad(angle)));
    int ix = in.ConsumeIntegral<int>(), iy = in.ConsumeIntegral<int>();
    int jx = in.ConsumeIntegral<int>(), jy = in.ConsumeIntegral<int>();
    double d = DistanceInt(ix, iy, jx, jy);
    FUZZ_CHECK(d >= 0 && std::isfinite(d), "DistanceInt(%d, %d, %d, %d) gave %.17g", ix, iy, jx,
               jy, d);
}

// The field's motion from any state: no undefined behaviour, and a particle that comes nearer than
// depth 0.5 is spawned again inside the spawn box.
void RunParticles(FuzzedDataProvider& in)
{
    g_screenWidth = ConsumeSide(in);
    g_screenHeight = ConsumeSide(in);
    SeedRandom(in.ConsumeIntegral<uint32_t>());
    for (int n = 0; n < PARTICLE_COUNT && in.remaining_bytes() > 0; ++n) {
        PARTICLE& p = g_particles[n];
        p.x = ConsumeDouble(in);
        p.y = ConsumeDouble(in);
        p.z = ConsumeDouble(in);
        p.turn = ConsumeDouble(in);
        p.speed = ConsumeDouble(in);
    }
    PARTICLE before[PARTICLE_COUNT];
    std::memcpy(before, g_particles, sizeof before);
    AdvanceParticles();
    double w = g_screenWidth, h = g_screenHeight;
    for (int n = 0; n < PARTICLE_COUNT; ++n) {
        const PARTICLE& p = g_particles[n];
        if (!(before[n].z - before[n].speed < 0.5))
            continue;
        FUZZ_CHECK(p.x >= -1.5 * std::fabs(w) && p.x <= 1.5 * std::fabs(w) &&
                       p.y >= -1.5 * std::fabs(h) && p.y <= 1.5 * std::fabs(h) && p.z >= 400 &&
                       p.z < 500 && p.turn >= 0 && p.turn < 6 && p.speed >= 0.5 && p.speed < 6.5,
                   "particle %d respawned at (%.17g, %.17g, %.17g), turn %.17g, speed %.17g",
                   n + 1, p.x, p.y, p.z, p.turn, p.speed);
    }
}

// The glow with arbitrary centres and radii on a small sprite, in colours whose products with a
// falloff of at most 1 fit an int.
void RunGlow(FuzzedDataProvider& in)
{
    CDibImage sprite;
    int side = in.ConsumeIntegralInRange(1, 64);
    sprite.Create(side, side, 24);
    PoisonPadding(sprite, 1);
    int c = in.ConsumeBool() ? in.ConsumeIntegralInRange(-8, 72) : in.ConsumeIntegral<int>();
    double radius = ConsumeDouble(in);
    double red = in.ConsumeFloatingPointInRange(-2147483647.0, 2147483647.0);
    double green = in.ConsumeFloatingPointInRange(-2147483647.0, 2147483647.0);
    double blue = in.ConsumeFloatingPointInRange(-2147483647.0, 2147483647.0);
    FillGlow(&sprite, c, radius, red, green, blue);
    CheckPadding(sprite, "glow", 1);
    g_sink = g_sink + RayColor(red, green, blue);
    PoisonPadding(sprite, 0);

    g_screenHeight = ConsumeSide(in);
    int64_t spriteSide = g_screenHeight / 5;
    if (spriteSide > 0 && spriteSide * spriteSide > MAX_SPRITE_PIXELS)
        return;
    SeedRandom(in.ConsumeIntegral<uint32_t>());
    BuildGlowSprite(red, green, blue);
    CheckPadding(g_sprite, "built sprite", 0);
    g_sprite.Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: RunMath(in); break;
    case 1: RunParticles(in); break;
    case 2: RunGlow(in); break;
    default: RunEffect(in); break;
    }
    return 0;
}
