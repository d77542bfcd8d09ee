#include <gtest/gtest.h>

#include <vector>

#include "wayland/damage.h"

namespace {

FRAME_BOXES Boxes(const std::vector<PIXEL_RECT>& boxes)
{
    FRAME_BOXES f;
    f.boxes = boxes.data();
    f.count = static_cast<int>(boxes.size());
    f.whole = 0;
    return f;
}

TEST(BufferDamage, ANewBufferIsStaleAllOverUntilItTakesAFrame)
{
    CBufferDamage d;
    std::vector<PIXEL_RECT> one = {{1, 2, 3, 4}};
    d.Add(Boxes(one), 10000);
    EXPECT_TRUE(d.IsWhole());
    d.Clear();
    EXPECT_TRUE(d.IsClean());
}

TEST(BufferDamage, KeepsTheBoxesOfEveryFrameSinceItWasShown)
{
    CBufferDamage d;
    d.Clear();
    std::vector<PIXEL_RECT> first = {{0, 0, 9, 9}, {20, 0, 29, 9}};
    std::vector<PIXEL_RECT> second = {{5, 5, 14, 14}};
    d.Add(Boxes(first), 10000);
    d.Add(Boxes(second), 10000);
    ASSERT_FALSE(d.IsWhole());
    ASSERT_EQ(3, d.Count());
    EXPECT_EQ(20, d.Boxes()[1].left);
    EXPECT_EQ(14, d.Boxes()[2].bottom);
}

TEST(BufferDamage, TakesTheWholeFrameWhenTheBoxesCostMore)
{
    std::vector<PIXEL_RECT> half = {{0, 0, 99, 49}};  // 5000 of 10000 pixels
    CBufferDamage byPixels;
    byPixels.Clear();
    byPixels.Add(Boxes(half), 10000);
    byPixels.Add(Boxes(half), 10000);
    EXPECT_FALSE(byPixels.IsWhole());  // exactly the frame's pixels
    byPixels.Add(Boxes(half), 10000);
    EXPECT_TRUE(byPixels.IsWhole());

    std::vector<PIXEL_RECT> many(CBufferDamage::MAX_BOXES / 2 + 1, PIXEL_RECT{0, 0, 0, 0});
    CBufferDamage byCount;
    byCount.Clear();
    byCount.Add(Boxes(many), 1 << 30);
    EXPECT_FALSE(byCount.IsWhole());
    byCount.Add(Boxes(many), 1 << 30);
    EXPECT_TRUE(byCount.IsWhole());

    FRAME_BOXES unknown = {nullptr, 0, 1};
    CBufferDamage byFrame;
    byFrame.Clear();
    byFrame.Add(unknown, 10000);
    EXPECT_TRUE(byFrame.IsWhole());
}

TEST(CopyBoxes, CopiesTheBoxesCornersIncludedAndNothingElse)
{
    const int w = 7, h = 5, line = w * 4;
    std::vector<unsigned char> from(line * h), to(line * h, 0xee);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<unsigned char>(i);
    std::vector<PIXEL_RECT> boxes = {{1, 1, 2, 3}, {6, 0, 6, 0}};
    EXPECT_EQ(7, CopyBoxes(from.data(), to.data(), line, boxes.data(), 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int inside = (x >= 1 && x <= 2 && y >= 1 && y <= 3) || (x == 6 && y == 0);
            for (int c = 0; c < 4; ++c) {
                int at = y * line + x * 4 + c;
                EXPECT_EQ(inside ? from[at] : 0xee, to[at]) << x << "," << y;
            }
        }
}

TEST(DeviceSide, RoundsHalfAwayFromZero)
{
    struct {
        int logical, scale120, device;
    } cases[] = {{1280, 120, 1280}, {400, 240, 800}, {1280, 180, 1920}, {853, 180, 1280},
                 {3, 140, 4},      {1, 60, 1},      {101, 150, 126}};
    for (const auto& c : cases)
        EXPECT_EQ(c.device, DeviceSide(c.logical, c.scale120)) << c.logical << " at " << c.scale120;
}

TEST(PointerTravel, JitterWithinEightPixelsIsNoMove)
{
    struct {
        double x, y;
        int moved;
    } steps[] = {{105, 100, 0}, {92, 108, 0}, {108, 92, 0}, {100, 100, 0},
                 {108.5, 100, 1}, {100, 91.5, 1}, {91, 100, 1}};
    for (const auto& s : steps) {
        CPointerTravel t;
        t.Enter(100, 100);
        EXPECT_EQ(s.moved, t.Moved(s.x, s.y)) << s.x << "," << s.y;
    }
}

TEST(PointerTravel, CountsFromWhereItEnteredLastAndFromAMotionWithoutEntry)
{
    CPointerTravel t;
    EXPECT_EQ(0, t.Moved(300, 300));  // taken as the entry
    EXPECT_EQ(0, t.Moved(306, 294));
    EXPECT_EQ(1, t.Moved(309, 300));
    t.Leave();
    t.Enter(10, 10);
    EXPECT_EQ(0, t.Moved(17, 17));
    EXPECT_EQ(1, t.Moved(10, 19));
}

}  // namespace
