// Runs, ramps, rectangles and discs.
#include "surface/dib_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/surface/surface_test_util.h"

namespace {

const RGB kBlack = {0, 0, 0};

// Which pixels of the row are white, as a string of '#' and '.'.
std::string RowMask(const CDibImage& s, int y)
{
    std::string mask;
    for (const RGB& c : RowColors(s, y))
        mask += c == kBlack ? '.' : '#';
    return mask;
}

// Three rows let a test draw on row 1 and see spills into rows 0 and 2. Ten 24-bit pixels take 30
// bytes, which a DIB pads to 32, so each row has two canary bytes. Some tests count on a newly
// created surface being black.
class Runs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.Create(kWidth, 3, 24), 1);
        SetPaddingCanary(&s);
    }
    // Runs after each test of the fixture, so every run drawn on s is also checked for stray bytes
    // in the padding.
    void TearDown() override { EXPECT_TRUE(PaddingIntact(s)); }

    static const int kWidth = 10;
    CDibImage s;
};

TEST_F(Runs, FillHLineClipsEitherOrder)
{
    struct Case {
        int x0, x1;
        const char* row1;
    };
    // Both ends are inclusive: 8..110 lights columns 8 and 9, and 4..4 lights one pixel.
    // INT_MIN..INT_MAX covers 2^32 columns, more than an int can count, so the ends must be
    // clipped before an int length is taken from them.
    const Case cases[] = {
        {3, 7, "...#####.."},       {7, 3, "...#####.."},   {-5, -1, ".........."},
        {-5, 2, "###......."},      {2, -5, "###......."},  {8, 110, "........##"},
        {110, 8, "........##"},     {10, 20, ".........."}, {4, 4, "....#....."},
        {INT_MIN, INT_MAX, "##########"}, {INT_MAX, INT_MIN, "##########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
        s.FillRect(0, 0, kWidth - 1, 2, 0, 0, 0);
        s.FillHLine(c.x0, c.x1, 1, 255, 255, 255);
        EXPECT_EQ(RowMask(s, 0), "..........");
        EXPECT_EQ(RowMask(s, 1), c.row1);
        EXPECT_EQ(RowMask(s, 2), "..........");
    }
}

TEST_F(Runs, RowsOutsideChangeNothing)
{
    // Rows -1 and 3 are the nearest ones outside. For the two extremes, row times line size
    // overflows an int, so the row must be rejected before an address is built from it.
    for (int y : {-1, 3, INT_MIN, INT_MAX}) {
        s.FillHLine(0, kWidth - 1, y, 255, 255, 255);
        s.AddHLine(0, kWidth - 1, y, 255, 255, 255);
        s.AddGradientHLine(0, kWidth - 1, y, 255, 255, 255, 255, 255, 255);
        s.AddGradientHLine(2, 2, y, 255, 255, 255, 255, 255, 255);
    }
    EXPECT_EQ(CountLit(s), 0);
}

TEST_F(Runs, FillHLineStoresLowBits)
{
    // A fill keeps the low 8 bits instead of clamping: 256 gives 0, 300 gives 300 - 256 = 44, and
    // -1 gives 255.
    s.FillHLine(0, 1, 0, 256, 300, -1);
    EXPECT_EQ(Pixel(s, 0, 0), (RGB{0, 44, 255}));
    EXPECT_EQ(Pixel(s, 1, 0), (RGB{0, 44, 255}));
    EXPECT_EQ(Pixel(s, 2, 0), kBlack);
}

TEST_F(Runs, AddHLineSaturates)
{
    s.FillHLine(0, kWidth - 1, 1, 200, 0, 155);
    // Reversed and partly outside, so only columns 2 to 9 change: 200 + 100 is capped at 255,
    // while 155 + 100 lands on it exactly.
    s.AddHLine(12, 2, 1, 100, 100, 100);
    std::vector<RGB> expected(kWidth, RGB{255, 100, 255});
    expected[0] = expected[1] = RGB{200, 0, 155};
    EXPECT_EQ(RowColors(s, 1), expected);
    // 200 + INT_MAX does not fit in an int; a wrapped sum would turn negative and miss the cap.
    s.AddHLine(0, 0, 1, INT_MAX, 0, INT_MAX);
    EXPECT_EQ(Pixel(s, 0, 1), (RGB{255, 0, 255}));
}

// Each value is c0 plus the travelled share of c1 - c0 with its fraction dropped, so rounding
// leans toward c0 rather than downward. From 0 to 10 in three steps, the first step gives 0 +
// 3.33, stored as 3; from 10 to 0 it gives 10 - 3.33, stored as 7. Swapping ends and colours
// together can therefore change the row.
TEST_F(Runs, GradientRampsRoundTowardTheFirstEnd)
{
    struct Case {
        int x0, x1;
        RGB c0, c1;
        std::vector<RGB> row;  // pixels 0 to 5
    };
    const Case cases[] = {
        {0, 3, {0, 0, 0}, {10, 10, 10}, Grey({0, 3, 6, 10, 0, 0})},
        {3, 0, {10, 10, 10}, {0, 0, 0}, Grey({0, 4, 7, 10, 0, 0})},
        {0, 3, {10, 10, 10}, {0, 0, 0}, Grey({10, 7, 4, 0, 0, 0})},
        // Anchored at the unclipped ends: the clipped pixels keep their values.
        {-2, 2, {0, 0, 0}, {40, 40, 40}, Grey({20, 30, 40, 0, 0, 0})},
        {2, -2, {40, 40, 40}, {0, 0, 0}, Grey({20, 30, 40, 0, 0, 0})},
        {3, 14, {0, 0, 0}, {110, 110, 110}, Grey({0, 0, 0, 0, 10, 20})},
        // Each channel has its own ramp.
        {0, 5, {0, 50, 255}, {255, 0, 0}, {{0, 50, 255}, {51, 40, 204}, {102, 30, 153},
                                              {153, 20, 102}, {204, 10, 51}, {255, 0, 0}}},
        // Equal ends add the mean of the two colours, truncated.
        {4, 4, {10, 20, 31}, {21, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                          {15, 10, 15}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " " << c.c0 << " to " << c.c1);
        s.FillRect(0, 0, kWidth - 1, 2, 0, 0, 0);
        s.AddGradientHLine(c.x0, c.x1, 1, c.c0.r, c.c0.g, c.c0.b, c.c1.r, c.c1.g, c.c1.b);
        std::vector<RGB> row = RowColors(s, 1);
        EXPECT_EQ(std::vector<RGB>(row.begin(), row.begin() + 6), c.row);
        EXPECT_EQ(RowMask(s, 0), "..........");
        EXPECT_EQ(RowMask(s, 2), "..........");
    }
}

TEST_F(Runs, GradientAddsWithSaturation)
{
    s.FillHLine(0, kWidth - 1, 0, 200, 200, 200);
    // The ramp climbs 10 per column: pixel 5 reaches 250, and pixel 6 would be 260 but stops at
    // 255.
    s.AddGradientHLine(0, 9, 0, 0, 0, 0, 90, 90, 90);
    EXPECT_EQ(RowColors(s, 0), Grey({200, 210, 220, 230, 240, 250, 255, 255, 255, 255}));
}

TEST_F(Runs, GradientOverTheWholeIntRangeIsExact)
{
    // Ends and colours at the extremes of int: red at pixel x is exactly INT_MIN + (x - INT_MIN).
    s.AddGradientHLine(INT_MIN, INT_MAX, 0, INT_MIN, 0, 0, INT_MAX, 0, 0);
    // Both differences are 2^32 - 1, so red rises by one per column. From pixel 1 on, colour
    // difference times distance exceeds 2^63, too large for a signed 64-bit product.
    EXPECT_EQ(RowColors(s, 0), Reds({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    s.AddGradientHLine(INT_MAX, INT_MIN, 1, 0, 0, 0, 0, 0, 255);
    // The ramp starts with 0 at INT_MAX, and these columns lie just short of halfway to 255:
    // slightly under 127.5, truncated to 127 in all ten.
    EXPECT_EQ(RowColors(s, 1), std::vector<RGB>(kWidth, RGB{0, 0, 127}));
}

TEST(FillRect, CornersInEitherOrder)
{
    CDibImage a, b;
    ASSERT_EQ(a.Create(8, 8, 24), 1);
    ASSERT_EQ(b.Create(8, 8, 24), 1);
    a.FillRect(5, 5, 2, 2, 255, 255, 255);
    b.FillRect(2, 2, 5, 5, 255, 255, 255);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(RowMask(a, y), y >= 2 && y <= 5 ? "..####.." : "........") << "row " << y;
        EXPECT_EQ(RowColors(a, y), RowColors(b, y)) << "row " << y;
    }
}

TEST(FillRect, ClipsToTheSurface)
{
    CDibImage s;
    ASSERT_EQ(s.Create(5, 4, 24), 1);
    SetPaddingCanary(&s);
    s.FillRect(0, 0, 4, 3, 9, 9, 9);
    EXPECT_EQ(CountLit(s), 20);
    s.FillRect(0, 0, 4, 3, 0, 0, 0);
    EXPECT_EQ(CountLit(s), 0);
    // Wholly above, below, left and right.
    s.FillRect(0, -10, 4, -1, 255, 255, 255);
    s.FillRect(0, 4, 4, 40, 255, 255, 255);
    s.FillRect(-9, 0, -1, 3, 255, 255, 255);
    s.FillRect(5, 0, 9, 3, 255, 255, 255);
    // Each of the four rectangles ends one pixel before the surface or starts one past it, where
    // an off-by-one clip would light a row or column.
    EXPECT_EQ(CountLit(s), 0);
    s.FillRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN, 255, 255, 255);
    EXPECT_EQ(CountLit(s), 20);
    EXPECT_TRUE(PaddingIntact(s));
}

TEST(FillRect, EmptySurfaceIsLeftAlone)
{
    CDibImage s;
    // Create was not called, so there are no bits to draw on; each call has to return before
    // touching memory.
    s.FillRect(0, 0, 10, 10, 255, 255, 255);
    s.FillHLine(0, 10, 0, 255, 255, 255);
    s.FillCircle(0, 0, 5, 255, 255, 255);
    EXPECT_EQ(s.GetBits(), nullptr);
}

// A disc is one run per row, centred on the centre column; the table gives each run's half-width,
// from the centre row outward.
struct DiscCase {
    int radius;
    // Entry i describes rows cy - i and cy + i. There are radius + 1 entries, and rows further out
    // stay black.
    std::vector<int> halfWidths;
    // A run has 2 * half + 1 pixels, and every row but the centre one counts twice: radius 2 gives
    // 5 + 2 * (5 + 3) = 21.
    int pixels;
};

class DiscShape : public testing::TestWithParam<DiscCase> {};

TEST_P(DiscShape, RowsHaveTheTabledHalfWidths)
{
    const DiscCase& c = GetParam();
    // Leaves two blank columns on each side, three rows above and two below. As cx and cy differ,
    // swapped coordinates would show.
    const int size = 2 * c.radius + 5;
    const int cx = c.radius + 2, cy = c.radius + 3;
    CDibImage s;
    ASSERT_EQ(s.Create(size, size + 1, 24), 1);
    s.FillCircle(cx, cy, c.radius, 255, 255, 255);
    for (int y = 0; y < s.GetHeight(); ++y) {
        unsigned distance = std::abs(y - cy);
        std::string expected(size, '.');
        if (distance < c.halfWidths.size()) {
            int half = c.halfWidths[distance];
            expected.replace(cx - half, 2 * half + 1, 2 * half + 1, '#');
        }
        EXPECT_EQ(RowMask(s, y), expected) << "row " << y;
    }
    EXPECT_EQ(CountLit(s), c.pixels);
}

const DiscCase kDiscs[] = {
    {0, {0}, 1},
    {1, {1, 0}, 5},
    {2, {2, 2, 1}, 21},
    {3, {3, 3, 3, 2}, 45},
    {5, {5, 5, 5, 4, 3, 2}, 97},
    {10, {10, 10, 10, 10, 10, 9, 8, 8, 7, 5, 4}, 365},
};

INSTANTIATE_TEST_SUITE_P(Radii, DiscShape, testing::ValuesIn(kDiscs),
                         [](const testing::TestParamInfo<DiscCase>& info) {
                             // gtest requires unique names within a suite, so no two entries of
                             // kDiscs may share a radius.
                             return "radius" + std::to_string(info.param.radius);
                         });

TEST(FillCircle, RadiusHundredHasShortEndRuns)
{
    CDibImage s;
    ASSERT_EQ(s.Create(205, 205, 24), 1);
    s.FillCircle(102, 102, 100, 255, 255, 255);
    EXPECT_EQ(RowMask(s, 1), std::string(205, '.'));
    EXPECT_EQ(RowMask(s, 2), std::string(88, '.') + std::string(29, '#') + std::string(88, '.'));
    EXPECT_EQ(RowMask(s, 202), RowMask(s, 2));
    EXPECT_EQ(RowMask(s, 102), std::string(2, '.') + std::string(201, '#') + std::string(2, '.'));
}

TEST(FillCircle, NegativeRadiusTakesOnlyTheFirstStep)
{
    for (int radius : {-1, -3}) {
        SCOPED_TRACE(radius);
        CDibImage s;
        ASSERT_EQ(s.Create(9, 9, 24), 1);
        s.FillCircle(4, 4, radius, 255, 255, 255);
        // For -3, row 4 is lit from column 1 to 7, and rows 1 and 7 only at column 4. The rows
        // between stay black, unlike those of a real disc.
        int d = -radius;
        for (int y = 0; y < 9; ++y) {
            std::string expected(9, '.');
            if (y == 4)
                expected.replace(4 - d, 2 * d + 1, 2 * d + 1, '#');
            else if (y == 4 - d || y == 4 + d)
                expected[4] = '#';
            EXPECT_EQ(RowMask(s, y), expected) << "row " << y;
        }
    }
}

TEST(FillCircle, ExtremeRadiiStayInside)
{
    // INT_MIN reaches columns and rows 2^31 away from the centre: only the centre row is visible.
    CDibImage s;
    ASSERT_EQ(s.Create(7, 5, 24), 1);
    SetPaddingCanary(&s);
    s.FillCircle(3, 2, INT_MIN, 255, 255, 255);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(RowMask(s, y), y == 2 ? "#######" : ".......") << "row " << y;
    // Stepping 1000 from this centre leaves the int range, and a wrapped coordinate could land on
    // the surface. The 7 pixels counted below are those of the INT_MIN call.
    s.FillCircle(INT_MAX, INT_MIN, -1000, 255, 255, 255);
    s.FillCircle(INT_MIN, INT_MAX, 0, 255, 255, 255);
    EXPECT_EQ(CountLit(s), 7);
    EXPECT_TRUE(PaddingIntact(s));
}

TEST(FillCircle, HugeDiscsTouchOnlyPixelsInside)
{
    CDibImage s;
    ASSERT_EQ(s.Create(19, 13, 24), 1);
    SetPaddingCanary(&s);
    // Centres far away on every side: nothing of the disc reaches the surface.
    const int far[][2] = {{-10000, 6}, {10000, 6}, {9, -10000}, {9, 10000}, {-9000, -9000}};
    for (const auto& c : far)
        s.FillCircle(c[0], c[1], 4000, 255, 255, 255);
    EXPECT_EQ(CountLit(s), 0);
    // Centred just off the corner, the disc covers the whole surface.
    s.FillCircle(-1, -1, 4000, 255, 255, 255);
    EXPECT_EQ(CountLit(s), 19 * 13);
    // The edge of a disc centred 3,995 columns to the left: rows this near its centre row all
    // reach 4,000 columns to the right of it, column 5.
    s.FillRect(0, 0, 18, 12, 0, 0, 0);
    // Six rows from its centre, a circle of radius 4000 has drawn in by only about 36 / 8000 of a
    // pixel, too little to lose a column.
    s.FillCircle(-3995, 6, 4000, 255, 255, 255);
    for (int y = 0; y < 13; ++y)
        EXPECT_EQ(RowMask(s, y), "######.............") << "row " << y;
    EXPECT_TRUE(PaddingIntact(s));
}

}  // namespace
