/*
 * Runs the effect from start through drawing and presenting to stop, and checks the pixels in
 * g_frame. The fixture sets the screen size, starts from a fixed seed and stops after each test. A
 * test either lets the seeded particles run or puts its own into g_particles before drawing.
 * Frame, sprite, particles and random generator are shared globals, so a frame needed later must
 * be copied or hashed before the next draw.
 */
#include "effect/frame_cycle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/frame_hash.h"
#include "effect/particles.h"
#include "surface/textured_quad.h"
#include "tests/effect/golden_frames.h"
#include "tests/effect/test_platform.h"

namespace {

// Far to the right at a moderate depth: its square and core fall wholly outside any test frame.
const PARTICLE AWAY = {1e6, 0, 400, 0, 0};

class FrameCycle : public ::testing::Test {
protected:
    void TearDown() override { StopEffect(); }

    // The size globals are set first because the start sizes the frame and the sprite from them;
    // equal arguments give equal frames.
    static void Start(int width, int height, uint32_t seed)
    {
        g_screenWidth = static_cast<short>(width);
        g_screenHeight = static_cast<short>(height);
        StartEffectSeeded(seed);
    }

    // Only the listed particles on screen, numbers 1, 2, ... in order; none of them moves.
    static void Place(std::initializer_list<PARTICLE> visible)
    {
        // Overwrites each slot the seeded start filled, so nothing random stays in view; the list
        // must not hold more than PARTICLE_COUNT entries.
        for (PARTICLE& p : g_particles)
            p = AWAY;
        int n = 0;
        for (const PARTICLE& p : visible)
            g_particles[n++] = p;
    }

    static std::vector<unsigned char> FrameBytes()
    {
        PIXEL_BLOCK block = BlockOf(g_frame);
        return std::vector<unsigned char>(block.bits, block.bits + BlockBytes(block));
    }

    static uint64_t FrameHash() { return HashBlock(BlockOf(g_frame)); }

    static int IsBlack(int x, int y)
    {
        int r = -1, g = -1, b = -1;
        g_frame.GetPixelRGB(x, y, &r, &g, &b);
        return r == 0 && g == 0 && b == 0;
    }
};

TEST_F(FrameCycle, SquareAndCoreOfParticleAtDepthFourHundred)
{
    Start(800, 600, 1);
    Place({{0, 0, 400, 0, 0}});
    DrawFrame();
    std::vector<unsigned char> got = FrameBytes();

    // px = py = 0, qx = 20, r = 20: the sprite on (380, 280)-(420, 320), a core of radius 5 at (400, 300).
    CDibImage expected;
    ASSERT_EQ(expected.Create(800, 600, 24), 1);
    QUAD dest = {380, 280, 420, 280, 420, 320, 380, 320};
    QUAD source = {0, 0, 119, 0, 119, 119, 0, 119};
    AddTexturedQuad(&expected, &dest, &g_sprite, &source);
    expected.FillCircle(400, 300, 5, 0, 0, 0);
    PIXEL_BLOCK block = BlockOf(expected);
    EXPECT_TRUE(got == std::vector<unsigned char>(block.bits, block.bits + BlockBytes(block)));

    EXPECT_TRUE(IsBlack(400, 300));
    EXPECT_TRUE(IsBlack(405, 300));
    // The sprite has a black core of its own, radius 17 of 120 pixels. Column 407 lies about 7 *
    // 119 / 40 = 21 sprite pixels from the centre, past both cores and still within the glow.
    EXPECT_FALSE(IsBlack(407, 300));
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (x < 380 || x > 420 || y < 280 || y > 320) {
                ASSERT_TRUE(IsBlack(x, y)) << "(" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(FrameCycle, CoresAfterAllGlows)
{
    // Particle 1, small and far, has its core at (440, 300), inside the glow of the nearer
    // particle 2 (r 80 about (400, 300)), which is drawn later in the glow pass.
    const PARTICLE far = {160, 0, 400, 0, 0};
    const PARTICLE near = {0, 0, 100, 0, 0};
    Start(800, 600, 1);
    // AWAY fills slot 1 so that the near particle is number 2 in both draws. Without the check
    // that follows, black at the end could just mean that no glow reaches the pixel.
    Place({AWAY, near});
    DrawFrame();
    ASSERT_FALSE(IsBlack(440, 300)) << "the near glow must reach the far core's place";
    Place({far, near});
    DrawFrame();
    EXPECT_TRUE(IsBlack(440, 300));
    EXPECT_TRUE(IsBlack(440, 305));
}

TEST_F(FrameCycle, ProjectionTruncatesTowardZeroBeforeOffset)
{
    // Pairs that must give the same frame at depth 400 (projected = world / 4): -0.7 draws as 0,
    // -10.6 as -10; a floor would move the square and core one pixel left or up.
    struct CASE {
        // In the last pair 2.8 / 4 = 0.7 must also draw as 0, which rules out rounding to the
        // nearest pixel.
        PARTICLE a, b;
    } cases[] = {
        {{-2.8, 0, 400, 0, 0}, {0, 0, 400, 0, 0}},
        {{-42.4, 0, 400, 0, 0}, {-40, 0, 400, 0, 0}},
        {{0, -2.8, 400, 0, 0}, {0, 0, 400, 0, 0}},
        {{0, -42.4, 400, 0, 0}, {0, -40, 400, 0, 0}},
        {{2.8, 2.8, 400, 0, 0}, {0, 0, 400, 0, 0}},
    };
    Start(800, 600, 1);
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << ", " << c.a.y);
        Place({c.a});
        DrawFrame();
        std::vector<unsigned char> a = FrameBytes();
        Place({c.b});
        DrawFrame();
        EXPECT_TRUE(a == FrameBytes());
    }
}

TEST_F(FrameCycle, FrameShowsPositionsBeforeItsMotion)
{
    Start(640, 480, 31337);
    PARTICLE start[PARTICLE_COUNT];
    memcpy(start, g_particles, sizeof start);
    DrawFrame();
    uint64_t first = FrameHash();
    EXPECT_NE(memcmp(start, g_particles, sizeof start), 0) << "DrawFrame moves the particles";
    // With the saved particles back, the same picture must come out again: the frame depends on
    // the particle array and on nothing the draw before left in g_frame.
    memcpy(g_particles, start, sizeof start);
    DrawFrame();
    EXPECT_EQ(FrameHash(), first);
}

TEST_F(FrameCycle, StartDrawsSpriteThenParticles)
{
    Start(800, 600, 5);
    // Draw number 1901 must come next: 900 draws go to the sprite and 5 to each of the 200
    // particles. It is taken before SeedRandom(5) restarts the sequence.
    double next = RandomUnit();
    SeedRandom(5);
    for (int i = 0; i < 1900; ++i)
        RandomUnit();
    EXPECT_EQ(next, RandomUnit());
    EXPECT_EQ(g_frame.GetWidth(), 800);
    EXPECT_EQ(g_frame.GetHeight(), 600);
    EXPECT_EQ(g_sprite.GetWidth(), 120);
}

TEST_F(FrameCycle, StartEffectSeedsFromTheClock)
{
    g_testMilliseconds = 4242;
    g_screenWidth = 320;
    g_screenHeight = 200;
    StartEffect();
    DrawFrame();
    uint64_t fromClock = FrameHash();
    StopEffect();
    Start(320, 200, 4242);
    DrawFrame();
    EXPECT_EQ(FrameHash(), fromClock);
}

TEST_F(FrameCycle, RenderFramePresentsWholeBottomUpBlock)
{
    Start(333, 217, 8);
    g_lastPresent = PRESENT_RECORD{};
    int marker = 0;
    RenderFrame(&marker);
    ASSERT_EQ(g_lastPresent.calls, 1);
    EXPECT_EQ(g_lastPresent.hdc, &marker);
    const DIB_HEADER& h = g_lastPresent.header;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 333);
    EXPECT_EQ(h.biHeight, 217);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 1);
    EXPECT_EQ(h.biYPelsPerMeter, 1);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(g_lastPresent.bits, g_frame.GetBits());
    // Rows are stored bottom up, so the block starts with the last row, 216 of 217.
    EXPECT_EQ(g_lastPresent.bits, g_frame.GetLinePtr(216));
    // 333 * 3 = 999 bytes, padded to a multiple of four.
    EXPECT_EQ(g_frame.m_lineBytes, 1000);
}

TEST_F(FrameCycle, RenderFrameDrawsAsDrawFrameDoes)
{
    Start(200, 150, 77);
    // Two frames are drawn because the second also shows the motion made by the first, so equal
    // hashes cover drawing and moving alike.
    DrawFrame();
    DrawFrame();
    uint64_t second = FrameHash();
    StopEffect();
    Start(200, 150, 77);
    RenderFrame(nullptr);
    RenderFrame(nullptr);
    EXPECT_EQ(FrameHash(), second);
}

TEST_F(FrameCycle, StopFreesSurfacesKeepsParticles)
{
    Start(100, 100, 3);
    DrawFrame();
    PARTICLE kept = g_particles[123];
    StopEffect();
    EXPECT_EQ(g_frame.GetBits(), nullptr);
    EXPECT_EQ(g_sprite.GetBits(), nullptr);
    EXPECT_EQ(g_frame.GetWidth(), 0);
    EXPECT_EQ(g_particles[123].x, kept.x);
    EXPECT_EQ(g_particles[123].z, kept.z);
    StopEffect();  // twice is harmless
}

TEST_F(FrameCycle, BelowHeightFiveOnlyBlack)
{
    struct CASE {
        int width, height;
    } cases[] = {{1, 1}, {640, 4}, {3, 2}, {32767, 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Start(c.width, c.height, 11);
        // Height 4 gives a sprite side of 4 / 5 = 0, so no sprite is made, and without it a frame
        // has only black to show.
        EXPECT_EQ(g_sprite.GetBits(), nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            DrawFrame();
            std::vector<unsigned char> bytes = FrameBytes();
            // The size includes row padding, so the count below requires zero padding bytes too: a
            // width of 3 takes 9 bytes and 3 more to reach 12.
            ASSERT_EQ(bytes.size(), static_cast<size_t>(LineBytes24(c.width) * c.height));
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
        }
        StopEffect();
    }
}

// The shared table (golden_frames.h), drawn frame after frame as the saver draws them.
TEST_F(FrameCycle, GoldenFrames)
{
    size_t i = 0;
    const size_t count = sizeof GOLDEN_FRAMES / sizeof GOLDEN_FRAMES[0];
    // The inner loop alone advances i; its condition holds at the entry that opens the run, so
    // each pass consumes at least one entry.
    while (i < count) {
        // One run per size and seed, hashed at each listed frame (listed in ascending order).
        const GOLDEN_FRAME& run = GOLDEN_FRAMES[i];
        Start(run.width, run.height, run.seed);
        int drawn = 0;
        for (; i < count && GOLDEN_FRAMES[i].width == run.width && GOLDEN_FRAMES[i].height == run.height &&
               GOLDEN_FRAMES[i].seed == run.seed;
             ++i) {
            const GOLDEN_FRAME& g = GOLDEN_FRAMES[i];
            // The count carries over within a run: entries for frames 1, 2, 100 and 400 take 400
            // draws in all. An entry out of order would be hashed at a later frame than it names.
            while (drawn < g.frame) {
                DrawFrame();
                ++drawn;
            }
            uint64_t got = FrameHash();
            EXPECT_EQ(got, g.hash) << g.width << " x " << g.height << " seed " << g.seed << " frame "
                                   << g.frame << ": got 0x" << HexDigits64(got);
        }
        StopEffect();
    }
}

}  // namespace
