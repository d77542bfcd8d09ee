/*
 * Checks the sprite that stars are drawn from: a round glow, random rays added onto it and a black
 * core on top. FillGlow and RayColor are tested alone with exact values; the built sprite is
 * tested through g_sprite by size, by the number of random draws and by comparison with a glow
 * that has no rays. BuildGlowSprite depends on the global screen height and the shared generator,
 * so both are set before it runs.
 */
#include "effect/glow_sprite.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/frame_hash.h"

namespace {

struct RGB {
    int r, g, b;
};

RGB PixelAt(const CDibImage& image, int x, int y)
{
    RGB c = {-1, -1, -1};
    image.GetPixelRGB(x, y, &c.r, &c.g, &c.b);
    return c;
}

int IsBlack(const CDibImage& image, int x, int y)
{
    RGB c = PixelAt(image, x, y);
    return c.r == 0 && c.g == 0 && c.b == 0;
}

class GlowSprite : public ::testing::Test {
protected:
    void TearDown() override { g_sprite.Destroy(); }

    void Build(int height, uint32_t seed)
    {
        g_screenHeight = static_cast<short>(height);
        SeedRandom(seed);
        BuildGlowSprite(40, 128, 256);
    }

    static double DrawAfter(uint32_t seed, int skip)
    {
        // Restarts the shared generator, so a value to compare must be drawn before this is
        // called.
        SeedRandom(seed);
        for (int i = 0; i < skip; ++i)
            RandomUnit();
        return RandomUnit();
    }
};

// The glow alone at a height of 50: side 10, radius 3.0, centre (5, 5).
TEST_F(GlowSprite, GlowFillValuesAtHeightFifty)
{
    CDibImage sprite;
    ASSERT_EQ(sprite.Create(10, 10, 24), 1);
    // The listed values fit f = (1 - (d / 3)^2)^2, each colour times f, cut to an integer. At (6,
    // 5) d = 1 and f = 0.790, giving 31, 101, 202; at (7, 7) d^2 = 8 and f = 0.0123, giving 0, 1,
    // 3.
    FillGlow(&sprite, 5, 3.0, 40, 128, 256);
    struct CASE {
        int x, y;
        RGB expected;
    } cases[] = {
        {6, 5, {31, 101, 202}},
        {4, 5, {31, 101, 202}},
        {5, 6, {31, 101, 202}},
        {7, 5, {12, 39, 79}},
        {7, 7, {0, 1, 3}},
        {8, 5, {0, 0, 0}},  // exactly on the radius
        {5, 8, {0, 0, 0}},
        {0, 0, {0, 0, 0}},
        {9, 9, {0, 0, 0}},
        {5, 5, {40, 128, 0}},  // f = 1: blue 256 keeps its low eight bits
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        RGB got = PixelAt(sprite, c.x, c.y);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
    }
}

TEST_F(GlowSprite, RayColourIsAThirtieth)
{
    // 40 / 30 = 1, 128 / 30 = 4 and 256 / 30 = 8, packed with red in the lowest byte and blue in
    // the third.
    EXPECT_EQ(RayColor(40, 128, 256), 0x00080401u);
    EXPECT_EQ(RayColor(30, 60, 90), 0x00030201u);
    // 29.99 * (1/30) truncates to 0; 300 / 30 = 10; 7680 / 30 = 256 keeps its low byte, 0.
    EXPECT_EQ(RayColor(29.99, 300, 7680), 0x00000A00u);
}

TEST_F(GlowSprite, SizesFollowTheHeight)
{
    // The side is the height divided by 5 and cut: 768 gives 153, 9 gives 1. With side 1 the
    // centre and both corners are the same pixel.
    struct CASE {
        int height;
        int side;
    } cases[] = {{5, 1}, {50, 10}, {112, 22}, {600, 120}, {768, 153}, {1024, 204}, {9, 1}, {10, 2}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.height);
        Build(c.height, 1);
        EXPECT_EQ(g_sprite.GetWidth(), c.side);
        EXPECT_EQ(g_sprite.GetHeight(), c.side);
        int centre = c.side / 2;
        EXPECT_TRUE(IsBlack(g_sprite, centre, centre)) << "the core covers the centre";
        EXPECT_TRUE(IsBlack(g_sprite, 0, 0));
        EXPECT_TRUE(IsBlack(g_sprite, c.side - 1, c.side - 1));
    }
}

TEST_F(GlowSprite, MakesNineHundredDraws)
{
    // The count does not depend on the size: even a side of 1 uses up 900 draws, so the values
    // drawn after the sprite are the same at both heights.
    for (int height : {600, 5}) {
        SCOPED_TRACE(height);
        Build(height, 77);
        double next = RandomUnit();
        EXPECT_EQ(next, DrawAfter(77, 900));
    }
}

TEST_F(GlowSprite, BelowHeightFiveNothingAndNoDraws)
{
    for (int height : {4, 1, 0, -600}) {
        SCOPED_TRACE(height);
        Build(height, 77);
        EXPECT_EQ(g_sprite.GetBits(), nullptr);
        EXPECT_EQ(g_sprite.GetWidth(), 0);
        double next = RandomUnit();
        EXPECT_EQ(next, DrawAfter(77, 0));
    }
}

TEST_F(GlowSprite, CoreRadiusFromSideOverSeven)
{
    // Height 30: side 6, core radius 0, so only the centre is blacked out; height 35: side 7,
    // core radius 1, so the four neighbours go black too.
    Build(30, 3);
    EXPECT_TRUE(IsBlack(g_sprite, 3, 3));
    EXPECT_FALSE(IsBlack(g_sprite, 4, 3));
    EXPECT_FALSE(IsBlack(g_sprite, 3, 2));
    Build(35, 3);
    EXPECT_TRUE(IsBlack(g_sprite, 3, 3));
    EXPECT_TRUE(IsBlack(g_sprite, 4, 3));
    EXPECT_TRUE(IsBlack(g_sprite, 3, 2));
    EXPECT_FALSE(IsBlack(g_sprite, 4, 4));
}

TEST_F(GlowSprite, RaysAddOntoTheGlow)
{
    // Height 600: side 120, centre 60, radius 36, core radius 17.
    Build(600, 1);
    CDibImage glow;
    ASSERT_EQ(glow.Create(120, 120, 24), 1);
    FillGlow(&glow, 60, 36.0, 40, 128, 256);
    int brighter = 0, beyond = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            double d = DistanceInt(60, 60, x, y);
            RGB s = PixelAt(g_sprite, x, y);
            RGB g = PixelAt(glow, x, y);
            if (IsBlack(g_sprite, x, y)) {
                // Only the core takes light away, and the core lies about the centre.
                ASSERT_TRUE((g.r == 0 && g.g == 0 && g.b == 0) || d < 19) << "(" << x << ", " << y << ")";
                continue;
            }
            // A channel that wrapped past 255 when a ray was added would fall below the glow and
            // fail here.
            ASSERT_TRUE(s.r >= g.r && s.g >= g.g && s.b >= g.b) << "(" << x << ", " << y << ")";
            if (s.b > g.b)
                ++brighter;
            if (d > 36 && !IsBlack(g_sprite, x, y))
                ++beyond;
            // The bound is about 71.6 pixels, so this concerns the corners; (0, 0) is 84.9 from
            // the centre. Black pixels were skipped above, so a pixel that gets here past the
            // bound is lit and fails.
            if (d > 36 * 1.4 * 1.42) {
                ASSERT_TRUE(IsBlack(g_sprite, x, y)) << "no ray reaches (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(brighter, 1000);
    EXPECT_GT(beyond, 100);
}

TEST_F(GlowSprite, GlowPeaksBelowOneByteExceptCentre)
{
    CDibImage glow;
    ASSERT_EQ(glow.Create(120, 120, 24), 1);
    FillGlow(&glow, 60, 36.0, 40, 128, 256);
    RGB most = {0, 0, 0};
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (x == 60 && y == 60)
                continue;
            RGB c = PixelAt(glow, x, y);
            most = RGB{std::max(most.r, c.r), std::max(most.g, c.g), std::max(most.b, c.b)};
        }
    }
    // Off the centre f stays below 1. Next to it d = 1 and f = (1 - 1/1296)^2 = 0.9985, so blue is
    // 255.6, cut to 255, and no channel wraps to 0.
    EXPECT_LE(most.r, 39);
    EXPECT_LE(most.g, 127);
    EXPECT_LE(most.b, 255);
    EXPECT_GE(most.b, 250);
}

// Whole sprites, checked by eye once: a blue glow with faint rays and a black core.
TEST_F(GlowSprite, GoldenSprites)
{
    struct CASE {
        int height;
        uint32_t seed;
        uint64_t hash;
    } cases[] = {
        {600, 1, 0xb5a4785617605ffbull},
        {50, 1, 0xc78ff3114db2101eull},
        {768, 2024, 0x0cb0ff450c74913cull},
        {35, 9, 0x8a0931e289b74c65ull},
    };
    for (const CASE& c : cases) {
        Build(c.height, c.seed);
        uint64_t got = HashBlock(BlockOf(g_sprite));
        EXPECT_EQ(got, c.hash) << "height " << c.height << " seed " << c.seed << ": got 0x"
                               << HexDigits64(got);
    }
}

}  // namespace
