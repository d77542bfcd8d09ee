#include "posix/stepping.h"

#include <vector>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/frame_hash.h"

namespace {

const int WIDTH = 320;
const int HEIGHT = 200;
const uint32_t SEED = 7;
const double STEP = 0.01;

class Stepping : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_screenWidth = WIDTH;
        g_screenHeight = HEIGHT;
    }
    void TearDown() override { StopEffect(); }

    // The hashes of kova-render's frames 1 to `frames`: a DrawFrame for each.
    std::vector<uint64_t> Reference(int frames)
    {
        StartEffectSeeded(SEED);
        std::vector<uint64_t> hashes;
        for (int i = 0; i < frames; ++i) {
            DrawFrame();
            hashes.push_back(HashBlock(BlockOf(g_frame)));
        }
        StopEffect();
        return hashes;
    }
};

// Frames drawn at uneven times, one to five steps apart and sometimes none, each show exactly
// kova-render's frame of the latest step; what they send (the changed boxes) holds every pixel in
// which a frame differs from the frame drawn before it.
TEST_F(Stepping, EachFrameIsTheReferenceFrameOfItsStep)
{
    std::vector<uint64_t> want = Reference(120);
    StartEffectSeeded(SEED);
    CStepClock clock;
    clock.Start(100, STEP, 0);
    const double gaps[] = {0.0167, 0.0333, 0.002, 0.05, 0.0167, 0.0001, 0.0251};
    double now = 100;
    int frames = 0;
    std::vector<unsigned char> shown;
    for (int i = 0; clock.Step() < 110; ++i) {
        DrawStep();
        ASSERT_EQ(HashBlock(BlockOf(g_frame)), want[clock.Step() - 1]) << "step " << clock.Step();
        PIXEL_BLOCK block = BlockOf(g_frame);
        std::vector<unsigned char> bits(block.bits, block.bits + BlockBytes(block));
        if (!shown.empty()) {
            FRAME_BOXES changed;
            GetChangedBoxes(&changed);
            for (int b = 0; b < changed.count && !changed.whole; ++b) {
                const PIXEL_RECT& r = changed.boxes[b];
                for (int y = r.top; y <= r.bottom; ++y) {
                    size_t row = static_cast<size_t>(HEIGHT - 1 - y) * block.lineBytes;
                    for (int x = 3 * r.left; x < 3 * (r.right + 1); ++x)
                        shown[row + x] = bits[row + x];
                }
            }
            if (!changed.whole) {
                ASSERT_EQ(shown, bits) << "the boxes miss pixels at step " << clock.Step();
            }
        }
        shown = bits;
        ++frames;
        now += gaps[i % 7];
        clock.Take(now);
    }
    EXPECT_LT(frames, 110);
}

TEST_F(Stepping, StepsFallDueAgainstTheClock)
{
    StartEffectSeeded(SEED);
    CStepClock clock;
    clock.Start(10, STEP, 0);
    EXPECT_EQ(clock.Step(), 1);
    EXPECT_EQ(clock.Take(10.0099), 0);
    EXPECT_EQ(clock.Take(10.0101), 1);
    EXPECT_EQ(clock.Take(10.0501), 4);
    EXPECT_EQ(clock.Step(), 6);
    EXPECT_NEAR(clock.Due(), 10.06, 1e-9);
    // After a stall, at most MAX_BEHIND steps, and the next one interval on.
    EXPECT_EQ(clock.Take(70), CStepClock::MAX_BEHIND);
    EXPECT_NEAR(clock.Due(), 70.01, 1e-9);
    EXPECT_EQ(clock.Take(70.0101), 1);
}

// The field stops at its last step, whatever time passes; an interval of 0 is taken as the
// shortest there is.
TEST_F(Stepping, StopsAtTheLastStep)
{
    std::vector<uint64_t> want = Reference(30);
    StartEffectSeeded(SEED);
    CStepClock clock;
    clock.Start(0, 0, 30);
    EXPECT_EQ(clock.Take(0.0105), 10);
    EXPECT_FALSE(clock.Stopped());
    EXPECT_EQ(clock.Take(60), 19);
    EXPECT_TRUE(clock.Stopped());
    EXPECT_EQ(clock.Take(1e6), 0);
    EXPECT_EQ(clock.Step(), 30);
    DrawStep();
    EXPECT_EQ(HashBlock(BlockOf(g_frame)), want[29]);
    StopEffect();
    StartEffectSeeded(SEED);
    clock.Start(0, STEP, 1);
    EXPECT_TRUE(clock.Stopped());
    EXPECT_EQ(clock.Take(100), 0);
}

}  // namespace
