#include <gtest/gtest.h>

#include "wayland/damage.h"

namespace {

// The damage covers the tiles lit in the frame shown before or in the new one; tiles at the
// right and bottom edges are cut to the frame.
TEST(DamageRoom, CoversTheTilesLitInTheFrameShownOrTheNewOne)
{
    const int width = 70, height = 20;  // 5 x 3 tiles, the last column 6 pixels, the last row 4
    const int columns = 5, rows = 3;
    unsigned char old[columns * rows] = {1, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0};
    unsigned char now[columns * rows] = {0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 1};
    CDamageRoom room;
    ASSERT_TRUE(room.Start(columns, rows));
    ASSERT_EQ(2, room.Boxes(now, old, width, height, 1));
    const PIXEL_RECT* r = room.Rects();
    EXPECT_EQ(0, r[0].left);
    EXPECT_EQ(0, r[0].top);
    EXPECT_EQ(15, r[0].right);
    EXPECT_EQ(7, r[0].bottom);
    EXPECT_EQ(64, r[1].left);
    EXPECT_EQ(16, r[1].top);
    EXPECT_EQ(69, r[1].right);
    EXPECT_EQ(19, r[1].bottom);
    EXPECT_EQ(16 * 8 + 6 * 4, BoxPixels(r, 2));
    // Joined across the gap, tiles 0 and 4 of the first row are one run.
    unsigned char wide[columns * rows] = {0, 0, 0, 0, 1,
                                          0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0};
    ASSERT_EQ(1, room.Boxes(wide, old, width, height, 3));
    EXPECT_EQ(0, room.Rects()[0].left);
    EXPECT_EQ(69, room.Rects()[0].right);
    EXPECT_EQ(7, room.Rects()[0].bottom);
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
