// The glow sprite itself through the fast paths: every square size the frame cycle can make, from
// a dot to far larger than the sprite, at places that clip it on every side, against the literal
// reference; and the frame cycle's record of what it drew, when stars are placed by hand.
#include "surface/reference/reference_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"
#include "effect/reference/reference_frame.h"
#include "surface/texture_cache.h"
#include "surface/textured_quad.h"

namespace {

int SameBlocks(const CDibImage& a, const CDibImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           memcmp(a.GetBits(), b.GetBits(), static_cast<size_t>(a.m_lineBytes) * a.GetHeight()) ==
               0;
}

void Start(int width, int height, uint32_t seed)
{
    g_screenWidth = static_cast<short>(width);
    g_screenHeight = static_cast<short>(height);
    StartEffectSeeded(seed);
}

class SpriteSquares : public testing::TestWithParam<int> {
protected:
    void TearDown() override { StopEffect(); }
};

// Heights whose sprites are 1, 6, 7, 10, 22, 120 and 216 pixels square.
TEST_P(SpriteSquares, EverySideAndClipAgreesWithTheReference)
{
    int height = GetParam();
    Start(320, height, 99);
    ASSERT_NE(g_sprite.GetBits(), nullptr);
    CTextureCache cache;
    const int destWidth = 97, destHeight = 61;
    ASSERT_EQ(cache.Build(&g_sprite, destWidth), 1);
    int sw = g_sprite.GetWidth();
    QUAD source = {0, 0, sw - 1, 0, sw - 1, sw - 1, 0, sw - 1};
    std::mt19937 random(static_cast<uint32_t>(height));
    CDibImage fast, ref;
    ASSERT_EQ(fast.Create(destWidth, destHeight, 24), 1);
    ASSERT_EQ(ref.Create(destWidth, destHeight, 24), 1);
    for (int side = 0; side <= 2 * sw + 260; side += side < 2 * sw + 20 ? 1 : 7) {
        // Whole, and cut by each edge and corner of the destination.
        for (int place = 0; place < 6; ++place) {
            SCOPED_TRACE(testing::Message() << "side " << side << ", place " << place);
            // A lit background, so that saturation shows.
            for (int i = 0; i < fast.m_lineBytes * destHeight; ++i)
                fast.GetBits()[i] =
                    static_cast<unsigned char>(random() % 256 < 40 ? random() % 256 : 0);
            memcpy(ref.GetBits(), fast.GetBits(),
                   static_cast<size_t>(fast.m_lineBytes) * destHeight);
            int span = destWidth + side;
            int left = static_cast<int>(random() % static_cast<unsigned>(span)) - side;
            int top = static_cast<int>(random() % static_cast<unsigned>(destHeight + side)) - side;
            if (place == 1) left = -side / 2;
            if (place == 2) left = destWidth - 1 - side / 2;
            if (place == 3) top = -side / 2;
            if (place == 4) top = destHeight - 1 - side / 2;
            if (place == 5) {
                left = (destWidth - side) / 2;
                top = (destHeight - side) / 2;
            }
            QUAD dest = {left, top, left + side, top, left + side, top + side, left, top + side};
            AddTexturedQuad(&fast, &dest, &g_sprite, &source, &cache);
            RefAddTexturedQuad(&ref, &dest, &g_sprite, &source);
            ASSERT_TRUE(SameBlocks(fast, ref)) << "at " << left << ", " << top;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, SpriteSquares, testing::Values(5, 34, 35, 50, 112, 600, 1080),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Height" + std::to_string(info.param);
                         });

// Far to the right at a moderate depth: its square and core fall wholly outside the frame.
const PARTICLE AWAY = {1e6, 0, 400, 0, 0};

class PlacedStars : public testing::Test {
protected:
    void SetUp() override { StartWithReference(321, 203); }

    void StartWithReference(int width, int height)
    {
        Start(width, height, 5);
        ASSERT_EQ(m_ref.Create(width, height, 24), 1);
    }

    void TearDown() override { StopEffect(); }

    // Only the listed stars; none of them moves (no turn, no speed).
    static void Place(std::initializer_list<PARTICLE> stars)
    {
        for (PARTICLE& p : g_particles)
            p = AWAY;
        int n = 0;
        for (const PARTICLE& p : stars)
            g_particles[n++] = p;
    }

    // The reference picture of the particles as they are, then the program's frame of them.
    int DrawFrameAsReference()
    {
        RefDrawFrame(&m_ref);
        DrawFrame();
        return SameBlocks(g_frame, m_ref);
    }

    CDibImage m_ref;
};

// One star after another, of every size from a dot to one that covers the frame many times over,
// and back: each frame clears what the one before drew, whole squares or the whole frame.
TEST_F(PlacedStars, GrowingAndShrinkingStarsLeaveNothingBehind)
{
    const double xs[] = {0, -30, 45, -170, 170};
    for (int pass = 0; pass < 2; ++pass) {
        for (double z = 20000; z >= 0.5; z *= 0.93) {
            double depth = pass ? 20000 * 0.5 / z : z;
            for (double x : xs) {
                SCOPED_TRACE(testing::Message() << "depth " << depth << ", x " << x);
                Place({{x * depth / 100, 0.4 * x * depth / 100, depth, 0, 0},
                       {-x * depth / 50, 20, depth * 1.3 + 1, 0, 0}});
                ASSERT_TRUE(DrawFrameAsReference());
            }
        }
    }
}

// The steps one by one: a clear on its own leaves black, also after the glows of two frames
// drawn without a clear between them (more squares than one frame has).
TEST_F(PlacedStars, StepsOnTheirOwn)
{
    StartWithReference(1600, 1000);
    for (int frame = 0; frame < 300; ++frame)
        AdvanceParticles();
    DrawFrame();
    ClearFrame();
    std::vector<unsigned char> black(static_cast<size_t>(g_frame.m_lineBytes) * 1000, 0);
    EXPECT_EQ(memcmp(g_frame.GetBits(), black.data(), black.size()), 0);
    // Every star small and on the frame, then every star somewhere else: together less than
    // the frame, so the squares are cleared one by one.
    for (int n = 0; n < PARTICLE_COUNT; ++n)
        g_particles[n] = {(n % 20 - 10) * 340.0, (n / 20 - 5) * 450.0, 490, 0, 0};
    DrawGlows();
    for (PARTICLE& p : g_particles)
        p.x += 180;
    DrawGlows();
    ClearFrame();
    EXPECT_EQ(memcmp(g_frame.GetBits(), black.data(), black.size()), 0);
    DrawGlows();
    DrawCores();
    RefDrawFrame(&m_ref);
    EXPECT_TRUE(SameBlocks(g_frame, m_ref));
}

}  // namespace
