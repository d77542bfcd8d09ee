// The line stepper, the small helpers, and the additive lines.
#include "surface/dib_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "tests/surface/surface_test_util.h"

namespace {

typedef std::vector<std::pair<int, int>> Points;

// Collects what the stepper hands out. The cap of 100 points turns a stepper that never finishes
// into a failed comparison instead of a hang.
Points Walk(int x0, int y0, int x1, int y1)
{
    CLineStepper stepper(x0, y0, x1, y1);
    Points points;
    int x, y;
    while (stepper.GetNextPoint(&x, &y) && points.size() < 100)
        points.push_back({x, y});
    return points;
}

// The points are listed in walking order, since a segment and its reverse may cover different
// pixels.
struct StepperCase {
    const char* name;
    int x0, y0, x1, y1;
    Points points;
};

class Stepper : public testing::TestWithParam<StepperCase> {};

// In FiveByTwo the error grows by 2 with each step in x, and y moves once it reaches 5. It runs 2,
// 4, 6 (y becomes 1, 1 is left), 3, 5 (y becomes 2), so y changes at x = 3 and x = 5.
TEST_P(Stepper, HandsOutThePointsInOrder)
{
    const StepperCase& c = GetParam();
    EXPECT_EQ(Walk(c.x0, c.y0, c.x1, c.y1), c.points);
}

TEST_P(Stepper, StaysDoneAfterTheLastPoint)
{
    const StepperCase& c = GetParam();
    CLineStepper stepper(c.x0, c.y0, c.x1, c.y1);
    int x, y;
    for (size_t i = 0; i < c.points.size(); ++i)
        ASSERT_EQ(stepper.GetNextPoint(&x, &y), 1);
    for (int i = 0; i < 3; ++i) {
        // Odd values show that a finished stepper leaves the outputs alone, so a caller still
        // holds the last point after the loop.
        x = -77;
        y = -88;
        EXPECT_EQ(stepper.GetNextPoint(&x, &y), 0);
        EXPECT_EQ(x, -77);
        EXPECT_EQ(y, -88);
    }
}

// The minor coordinate moves late (the error starts at 0), so a segment walked backwards covers
// other pixels; equal differences make y the major axis.
const StepperCase kSegments[] = {
    {"Point", 2, 2, 2, 2, {{2, 2}}},
    {"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"ShallowRight", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
    {"ShallowLeft", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
    {"FiveByTwo", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}}},
    {"SteepDown", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}}},
    {"SteepUp", 1, 4, 0, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}, {0, 0}}},
    {"LeftAndDown", 0, 0, -3, 2, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 2}}},
    {"Horizontal", 3, -1, -1, -1, {{3, -1}, {2, -1}, {1, -1}, {0, -1}, {-1, -1}}},
    {"Vertical", 7, 2, 7, -1, {{7, 2}, {7, 1}, {7, 0}, {7, -1}}},
    {"AtTheTopOfInt", INT_MAX - 2, INT_MAX, INT_MAX, INT_MAX - 1,
     {{INT_MAX - 2, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX, INT_MAX - 1}}},
    {"AtTheBottomOfInt", INT_MIN + 1, INT_MIN, INT_MIN, INT_MIN + 1,
     {{INT_MIN + 1, INT_MIN}, {INT_MIN, INT_MIN + 1}}},
};

INSTANTIATE_TEST_SUITE_P(Segments, Stepper, testing::ValuesIn(kSegments),
                         [](const testing::TestParamInfo<StepperCase>& info) {
                             return std::string(info.param.name);
                         });

// The count is the larger difference plus one, since both ends are handed out: 5 and 2 give 6
// points. A single point has no direction, so its step is 0, yet it still counts as one.
TEST(StepperState, AxisAndCountFollowTheLargerDifference)
{
    CLineStepper shallow(0, 0, 5, 2);
    EXPECT_EQ(shallow.m_yMajor, 0);
    EXPECT_EQ(shallow.m_total, 6);
    EXPECT_EQ(shallow.m_stepX, 1);
    EXPECT_EQ(shallow.m_stepY, 1);
    CLineStepper square(3, 3, 0, 0);
    EXPECT_EQ(square.m_yMajor, 1);
    EXPECT_EQ(square.m_stepX, -1);
    EXPECT_EQ(square.m_stepY, -1);
    CLineStepper point(4, 4, 4, 4);
    EXPECT_EQ(point.m_yMajor, 1);
    EXPECT_EQ(point.m_total, 1);
    EXPECT_EQ(point.m_stepX, 0);
    // Across the whole int range: 2^32 points, counted without wrapping around.
    CLineStepper widest(INT_MIN, 0, INT_MAX, 1);
    EXPECT_EQ(widest.m_yMajor, 0);
    EXPECT_EQ(widest.m_total, 4294967296LL);
    // The difference INT_MAX - INT_MIN is 2^32 - 1, which needs a 64-bit field. The point count is
    // one more and would be 0 in 32 bits.
    EXPECT_EQ(widest.m_absDx, 4294967295LL);
    int x, y;
    ASSERT_EQ(widest.GetNextPoint(&x, &y), 1);
    EXPECT_EQ(x, INT_MIN);
    ASSERT_EQ(widest.GetNextPoint(&x, &y), 1);
    EXPECT_EQ(x, INT_MIN + 1);
    EXPECT_EQ(y, 0);
}

TEST(Helpers, SignPointInRectSwapAndSplit)
{
    EXPECT_EQ(Sign(-5), -1);
    EXPECT_EQ(Sign(INT_MIN), -1);
    EXPECT_EQ(Sign(0), 0);
    EXPECT_EQ(Sign(7), 1);
    EXPECT_EQ(Sign(INT_MAX), 1);

    // Right and bottom belong to the rectangle: 9 is inside and 10 is not.
    const PIXEL_RECT rect = {0, 0, 9, 9};
    EXPECT_EQ(PointInRect(0, 0, &rect), 1);
    EXPECT_EQ(PointInRect(9, 9, &rect), 1);
    EXPECT_EQ(PointInRect(10, 5, &rect), 0);
    EXPECT_EQ(PointInRect(-1, 5, &rect), 0);
    EXPECT_EQ(PointInRect(5, 10, &rect), 0);
    EXPECT_EQ(PointInRect(5, -1, &rect), 0);

    int a = 3, b = -4;
    SwapInts(&a, &b);
    EXPECT_EQ(a, -4);
    EXPECT_EQ(b, 3);

    // Red is the lowest byte of a colour and blue the third, so 0x080401 splits into 1, 4, 8. The
    // top byte must not leak into blue.
    for (uint32_t top : {0x00000000u, 0x01000000u, 0xFF000000u}) {
        int r = -1, g = -1, bl = -1;
        SplitColor(top | (8 * 65536 + 4 * 256 + 1), &r, &g, &bl);
        EXPECT_EQ((RGB{r, g, bl}), (RGB{1, 4, 8})) << std::hex << top;
    }
}

// Each test gets a fixture of its own and so starts on a black 4 x 4 surface. If Create fails in
// SetUp, the fatal assertion keeps the test body from running.
class Lines : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.Create(4, 4, 24), 1);
        SetPaddingCanary(&s);
    }
    void TearDown() override { EXPECT_TRUE(PaddingIntact(s)); }

    // Red of every pixel, row by row.
    std::vector<std::vector<int>> Reds() const
    {
        std::vector<std::vector<int>> rows;
        for (int y = 0; y < s.GetHeight(); ++y) {
            rows.push_back({});
            for (const RGB& c : RowColors(s, y))
                rows.back().push_back(c.r);
        }
        return rows;
    }

    CDibImage s;
};

TEST_F(Lines, AddLineAddsAlongTheStepper)
{
    s.SetPixelRGB(1, 0, 250, 0, 0);
    // The stepper's fifth point, (4, 1), is off the surface and is dropped. At (1, 0) the sum 250
    // + 10 stops at 255.
    s.AddLine(0, 0, 4, 1, 10, 0, 0);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {10, 255, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    // Points outside are dropped; the walk goes on into the surface.
    s.FillRect(0, 0, 3, 3, 0, 0, 0);
    // The walk starts at (-2, 5) and (-1, 4), both outside, and enters at (0, 3). Stopping at the
    // first outside point would draw nothing.
    s.AddLine(-2, 5, 3, 0, 7, 0, 0);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {0, 0, 0, 7}, {0, 0, 7, 0}, {0, 7, 0, 0}, {7, 0, 0, 0}}));
}

TEST_F(Lines, AddLineOnOneRowIsARun)
{
    // Of 201 points only the four with x from 0 to 3 are on the surface.
    s.AddLine(-100, 2, 100, 2, 5, 6, 7);
    EXPECT_EQ(RowColors(s, 2), std::vector<RGB>(4, RGB{5, 6, 7}));
    s.AddLine(1, 0, 1, 0, 9, 0, 0);
    EXPECT_EQ(Pixel(s, 1, 0), (RGB{9, 0, 0}));
    EXPECT_EQ(CountLit(s), 5);
}

TEST_F(Lines, GradientLineRampsFromTheFirstColour)
{
    // Each channel is the first colour plus the difference scaled by the step and cut towards
    // zero: 10 - 10 / 3 = 7, then 10 - 20 / 3 = 4, and 0 at (3, 1).
    s.AddGradientLine(0, 0, 3, 1, 10, 0);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {10, 7, 4, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    s.FillRect(0, 0, 3, 3, 0, 0, 0);
    // Counting up from 0 gives 3, 6 and 10, not the 4, 7 and 10 of the other direction, because
    // the cut always pulls towards the colour the ramp starts from.
    s.AddGradientLine(3, 1, 0, 0, 0, 10);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {10, 0, 0, 0}, {0, 6, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(Lines, GradientLineChannelsAndSaturation)
{
    // From blue with a touch of red to green over three steps, across a pixel already bright.
    s.SetPixelRGB(1, 1, 0, 200, 200);
    s.AddGradientLine(0, 0, 3, 3, 0xFF0030, 0x00FF00);
    EXPECT_EQ(Pixel(s, 0, 0), (RGB{0x30, 0, 255}));
    // One step of three adds red 48 - 16 = 32, green 85 and blue 255 - 85 = 170. Green and blue
    // meet 200 already stored and stop at 255.
    EXPECT_EQ(Pixel(s, 1, 1), (RGB{0x20, 255, 255}));
    EXPECT_EQ(Pixel(s, 2, 2), (RGB{0x10, 170, 85}));
    EXPECT_EQ(Pixel(s, 3, 3), (RGB{0, 255, 0}));
    EXPECT_EQ(CountLit(s), 4);
}

TEST_F(Lines, GradientLineOnOnePixel)
{
    // Different colours: the mean, through the run's single-pixel case; equal ones: the colour.
    s.AddGradientLine(2, 2, 2, 2, 16, 32);
    EXPECT_EQ(Pixel(s, 2, 2), (RGB{24, 0, 0}));
    s.AddGradientLine(1, 1, 1, 1, 16, 16);
    EXPECT_EQ(Pixel(s, 1, 1), (RGB{16, 0, 0}));
    EXPECT_EQ(CountLit(s), 2);
}

TEST_F(Lines, HorizontalGradientIsAnchoredAtItsEnds)
{
    s.AddGradientLine(-2, 1, 3, 1, 0, 50);
    // The leading :: is needed because the fixture's own Reds would hide the helper. The ramp
    // rises by 10 per pixel from x = -2, so the first visible pixel, x = 0, is already at 20
    // rather than 0.
    EXPECT_EQ(RowColors(s, 1), ::Reds({20, 30, 40, 50}));
    EXPECT_EQ(CountLit(s), 4);
}

TEST_F(Lines, GradientLineStartsAtTheEndInside)
{
    // Only (2, 3) is inside: the walk runs from there and stops at (-1, 0).
    s.AddGradientLine(-2, -1, 2, 3, 255, 0);
    // From colour 0 at (2, 3) the four steps give 63 at (1, 2) and 127 at (0, 1). The starting
    // pixel adds black, so only two pixels are lit.
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {0, 0, 0, 0}, {127, 0, 0, 0}, {0, 63, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(CountLit(s), 2);
}

TEST_F(Lines, GradientLineStopsAtTheEdge)
{
    // The ramp falls by 255 / 5 = 51 per step over the whole segment, not just its visible part.
    // The fourth point, (4, 2), is outside and ends the walk.
    s.AddGradientLine(1, 1, 6, 3, 255, 0);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {0, 0, 0, 0}, {0, 255, 204, 153}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(Lines, GradientLineCrossingFromOutsideCountsEveryPoint)
{
    // Both ends are outside. Three of the nine steps pass before x = 0, so the row opens at 255 -
    // 85 = 170. The next is 255 - 1020 / 9 = 142, with the quotient cut to 113.
    s.AddGradientLine(-3, 1, 6, 2, 255, 0);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {0, 0, 0, 0}, {170, 142, 114, 85}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(Lines, GradientLineMissingTheSurfaceDrawsNothing)
{
    // The first four lie wholly beyond one edge. The fifth passes the corner from (-1, 0) to (0,
    // -1), although its bounding box overlaps the surface. The last has 2^32 points, all left of
    // the surface, so walking it point by point would take far too long.
    const int segments[][4] = {{-5, 2, -1, 8}, {4, 0, 9, 3}, {0, -9, 3, -1}, {0, 4, 3, 40},
                               {-3, 2, 2, -3}, {INT_MIN, INT_MIN, -1, INT_MAX}};
    for (const auto& g : segments)
        s.AddGradientLine(g[0], g[1], g[2], g[3], 0xFFFFFF, 0x808080);
    EXPECT_EQ(CountLit(s), 0);
}

TEST_F(Lines, TopByteTakesTheRampPath)
{
    // Equal colours walk from the first end; colours that differ only in bits 24 to 31 take the
    // ramp, which walks from the end inside and so covers other pixels.
    s.AddGradientLine(-1, 0, 3, 1, 0x000010, 0x000010);
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {16, 16, 16, 0}, {0, 0, 0, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    s.FillRect(0, 0, 3, 3, 0, 0, 0);
    s.AddGradientLine(-1, 0, 3, 1, 0x01000010, 0x000010);
    // Walked from (3, 1), the row changes only at the last point, (-1, 0), which is outside. All
    // four visible pixels are therefore in row 1, while the walk from (-1, 0) put three in row 0.
    EXPECT_EQ(Reds(), (std::vector<std::vector<int>>{
                          {0, 0, 0, 0}, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(Lines, HugeGradientLineFromInsideStopsAtTheEdge)
{
    // 2^31 + 3 steps, y major: the first four points are inside and still at full brightness; the
    // walk must end at the fifth, (2, -1), instead of going on for two billion points.
    s.AddGradientLine(0, 3, INT_MAX, INT_MIN, 0xFFFFFF, 0);
    // The fade is still below one level here: 255 x 3 / (2^31 + 3) is cut to 0, so nothing is
    // taken from 255.
    for (const auto& p : Points{{0, 3}, {0, 2}, {1, 1}, {2, 0}})
        EXPECT_EQ(Pixel(s, p.first, p.second), (RGB{255, 255, 255})) << p.first << "," << p.second;
    EXPECT_EQ(CountLit(s), 4);
}

}  // namespace
