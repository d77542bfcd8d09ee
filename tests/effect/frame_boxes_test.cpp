#include "effect/frame_boxes.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "effect/frame_hash.h"

namespace {

struct BOXES_CASE {
    int width;
    int height;
    uint32_t seed;
    int partial;  // at least this many of the 400 frames are presented in part
};

// Sizes with and without row padding; on small frames the squares add up to more than the frame,
// which is then taken whole, and one is so low that there is no sprite.
const BOXES_CASE CASES[] = {
    {800, 600, 1, 200}, {1023, 767, 7, 200}, {1920, 1080, 2, 200}, {321, 97, 3, 0}, {640, 4, 5, 0},
};

class FrameBoxes : public ::testing::TestWithParam<BOXES_CASE> {
protected:
    void TearDown() override { StopEffect(); }
};

std::vector<unsigned char> Bytes(const CDibImage& image)
{
    PIXEL_BLOCK block = BlockOf(image);
    return std::vector<unsigned char>(block.bits, block.bits + BlockBytes(block));
}

// Copies the box's rows from g_frame into `shown`, a block of g_frame's layout.
void CopyBox(const PIXEL_RECT& box, std::vector<unsigned char>* shown)
{
    for (int y = box.top; y <= box.bottom; ++y) {
        const unsigned char* row = g_frame.GetLinePtr(y);
        size_t offset = static_cast<size_t>(row - g_frame.GetBits()) + 3 * box.left;
        memcpy(shown->data() + offset, row + 3 * box.left, 3 * (box.right - box.left + 1));
    }
}

int InsideFrame(const PIXEL_RECT& box)
{
    return box.left >= 0 && box.top >= 0 && box.left <= box.right && box.top <= box.bottom &&
           box.right < g_frame.GetWidth() && box.bottom < g_frame.GetHeight();
}

// A display that keeps what it showed and takes only the boxes of the frame before and of this
// one shows the whole frame after every tick; outside its boxes a frame is black; and the boxes
// reported as the frame before are those reported for it when it was drawn.
TEST_P(FrameBoxes, ChangedPixelsLieInTheBoxesOfTheTwoFrames)
{
    const BOXES_CASE& c = GetParam();
    g_screenWidth = static_cast<short>(c.width);
    g_screenHeight = static_cast<short>(c.height);
    StartEffectSeeded(c.seed);
    ASSERT_NE(g_frame.GetBits(), nullptr);
    std::vector<unsigned char> shown = Bytes(g_frame);
    std::vector<PIXEL_RECT> last;
    int lastWhole = 0, partial = 0;
    for (int k = 1; k <= 400; ++k) {
        DrawFrame();
        FRAME_BOXES drawn, before;
        GetFrameBoxes(&drawn, &before);
        SCOPED_TRACE(k);
        if (k == 1) {
            EXPECT_FALSE(before.whole);
            EXPECT_EQ(before.count, 0);
        } else {
            ASSERT_EQ(before.whole, lastWhole);
            ASSERT_EQ(before.count, static_cast<int>(last.size()));
            for (int i = 0; i < before.count; ++i)
                ASSERT_EQ(memcmp(&before.boxes[i], &last[i], sizeof(PIXEL_RECT)), 0) << i;
        }
        if (drawn.whole || before.whole) {
            shown = Bytes(g_frame);
        } else {
            ++partial;
            std::vector<unsigned char> black(shown.size(), 0);
            for (const FRAME_BOXES* set : {&before, &drawn})
                for (int i = 0; i < set->count; ++i) {
                    ASSERT_TRUE(InsideFrame(set->boxes[i])) << i;
                    CopyBox(set->boxes[i], &shown);
                }
            for (int i = 0; i < drawn.count; ++i)
                CopyBox(drawn.boxes[i], &black);
            std::swap(black, shown);
            // `shown` now holds only this frame's boxes over black: the frame itself.
            ASSERT_TRUE(shown == Bytes(g_frame)) << "the frame is lit outside its boxes";
            std::swap(black, shown);
            ASSERT_TRUE(shown == Bytes(g_frame)) << "a change outside both frames' boxes";
        }
        last.assign(drawn.boxes, drawn.boxes + drawn.count);
        lastWhole = drawn.whole;
    }
    EXPECT_GE(partial, c.partial);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameBoxes, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<BOXES_CASE>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "seed" +
                                    std::to_string(info.param.seed);
                         });

// Once stopped, nothing is known of the frame.
TEST(FrameBoxesWhole, StoppedEffectIsTakenWhole)
{
    g_screenWidth = 200;
    g_screenHeight = 150;
    StartEffectSeeded(1);
    DrawFrame();
    StopEffect();
    FRAME_BOXES drawn, before;
    GetFrameBoxes(&drawn, &before);
    EXPECT_TRUE(drawn.whole);
    EXPECT_TRUE(before.whole);
}

}  // namespace
