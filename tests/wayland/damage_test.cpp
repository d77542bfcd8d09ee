#include <gtest/gtest.h>

#include <vector>

#include "wayland/damage.h"

namespace {

// The damage covers the tiles lit in the frame shown before or in the new one. Bands of tile
// rows: each band's runs joined across the gap, a run continued downward where the
// band below spans the same columns; the last band and the last column cut to the frame.
TEST(DamageRoom, BandsCoverEveryLitTileWithFewRectangles)
{
    const int width = 70, height = 44;  // 5 x 6 tiles, the last column 6 pixels, the last row 4
    const int columns = 5, rows = 6;
    unsigned char now[columns * rows] = {1, 0, 0, 0, 0,
                                         0, 0, 0, 1, 0,
                                         0, 1, 0, 0, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 1};
    unsigned char old[columns * rows] = {0, 0, 0, 0, 0,
                                         1, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 1, 0,
                                         0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0};
    CDamageRoom room;
    ASSERT_TRUE(room.Start(columns, rows));
    struct {
        int bandRows, gap;
        std::vector<PIXEL_RECT> want;
    } cases[] = {
        // Tile rows alone, not joined: the row-by-row runs, the first column's two rows as one.
        {1, 0, {{0, 0, 15, 15}, {48, 8, 63, 15}, {16, 16, 31, 23}, {48, 24, 63, 31},
                {64, 40, 69, 43}}},
        // Bands of two rows joined across one clear tile: the first band's runs two tiles
        // apart stay two, the second band's one tile apart are one.
        {2, 1, {{0, 0, 15, 15}, {48, 0, 63, 15}, {16, 16, 63, 31}, {64, 32, 69, 43}}},
        // Bands of three rows joined across the width: one rectangle a band.
        {3, 5, {{0, 0, 63, 23}, {48, 24, 69, 43}}},
    };
    for (const auto& c : cases) {
        int count = room.Bands(now, old, width, height, c.bandRows, c.gap);
        std::vector<PIXEL_RECT> got(room.Rects(), room.Rects() + count);
        ASSERT_EQ(c.want.size(), got.size()) << "bands of " << c.bandRows;
        long pixels = 0;
        for (const PIXEL_RECT& r : c.want)
            pixels += static_cast<long>(r.right - r.left + 1) * (r.bottom - r.top + 1);
        EXPECT_EQ(pixels, BoxPixels(got.data(), count));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.want[i].left, got[i].left) << c.bandRows << ": " << i;
            EXPECT_EQ(c.want[i].top, got[i].top) << c.bandRows << ": " << i;
            EXPECT_EQ(c.want[i].right, got[i].right) << c.bandRows << ": " << i;
            EXPECT_EQ(c.want[i].bottom, got[i].bottom) << c.bandRows << ": " << i;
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
