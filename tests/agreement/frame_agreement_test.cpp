// Whole frames of the effect: the fast frame cycle against the literal reference frame, byte for
// byte, over long runs at sizes with and without row padding, at heights without a sprite, and in
// the steady state, where near stars throw squares and cores far larger than the frame.
#include "effect/reference/reference_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"

namespace {

struct FRAME_RUN {
    int width;
    int height;
    uint32_t seed;
    int moves;   // frames the field moves on before the first compared frame, undrawn
    int frames;  // frames compared
};

const FRAME_RUN kRuns[] = {
    {1, 1, 1, 0, 3000},
    {7, 5, 2, 0, 3000},
    {640, 4, 3, 0, 500},       // no sprite: cores on black only
    {37, 29, 4, 0, 1200},      // 111 bytes of pixels, one of padding per row
    {160, 120, 5, 0, 500},
    {161, 121, 6, 1000, 300},
    {321, 203, 7, 0, 300},
    {2, 900, 8, 0, 1000},
    {900, 6, 9, 0, 1000},
    {800, 600, 10, 1000, 150},
    {1366, 768, 11, 1000, 60},
    {1921, 1081, 12, 1000, 40},
    {3840, 2160, 13, 1000, 8},
};

class FrameAgreement : public testing::TestWithParam<FRAME_RUN> {
protected:
    void TearDown() override { StopEffect(); }
};

TEST_P(FrameAgreement, EveryFrameIsTheReferenceFrame)
{
    const FRAME_RUN& run = GetParam();
    g_screenWidth = static_cast<short>(run.width);
    g_screenHeight = static_cast<short>(run.height);
    StartEffectSeeded(run.seed);
    for (int i = 0; i < run.moves; ++i)
        AdvanceParticles();
    CDibImage ref;
    ASSERT_EQ(ref.Create(run.width, run.height, 24), 1);
    size_t bytes = static_cast<size_t>(ref.m_lineBytes) * run.height;
    for (int frame = 1; frame <= run.frames; ++frame) {
        RefDrawFrame(&ref);
        DrawFrame();
        ASSERT_EQ(memcmp(g_frame.GetBits(), ref.GetBits(), bytes), 0) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, FrameAgreement, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<FRAME_RUN>& info) {
                             const FRAME_RUN& r = info.param;
                             return std::to_string(r.width) + "x" + std::to_string(r.height) +
                                    "_Seed" + std::to_string(r.seed) + "_From" +
                                    std::to_string(r.moves + 1);
                         });

}  // namespace
