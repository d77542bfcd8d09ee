// Surface storage: row layout, lifecycle, and the single-pixel operations.
#include "surface/dib_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/surface/surface_test_util.h"

namespace {

// The state shared by a surface that was never created, one that was destroyed and one whose
// Create was refused for its size: sizes of 0 and null pointers, with nothing left over from an
// earlier block.
void ExpectEmpty(const CDibImage& s)
{
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.m_bitsPerPixel, 0);
    EXPECT_EQ(s.m_lineBytes, 0);
    EXPECT_EQ(s.GetBits(), nullptr);
    EXPECT_EQ(s.GetLinePtr(0), nullptr);
}

// Without a block, pixel calls must report 0 and write nowhere. The second Destroy in a row must
// find nothing left to give back.
TEST(DibImage, NewSurfaceIsEmpty)
{
    CDibImage s;
    ExpectEmpty(s);
    EXPECT_EQ(s.SetPixelRGB(0, 0, 1, 2, 3), 0);
    EXPECT_EQ(s.AddPixelRGB(0, 0, 1, 2, 3), 0);
    // Three different values, none of them 0, show both that the outputs were not cleared and that
    // they were not swapped.
    int r = 7, g = 8, b = 9;
    // An empty surface leaves the outputs as they were.
    EXPECT_EQ(s.GetPixelRGB(0, 0, &r, &g, &b), 0);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(g, 8);
    EXPECT_EQ(b, 9);
    s.Destroy();
    s.Destroy();
    ExpectEmpty(s);
}

// lineBytes is the expected size of one row with its padding, given as a plain number so that the
// test does not repeat the rounding it checks.
struct LayoutCase {
    int width;
    int depth;
    int lineBytes;
};

class RowLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RowLayout, RowsArePaddedToWholeWords)
{
    const LayoutCase& c = GetParam();
    const int height = 3;
    CDibImage s;
    ASSERT_EQ(s.Create(c.width, height, c.depth), 1);
    EXPECT_EQ(s.m_lineBytes, c.lineBytes);
    EXPECT_EQ(s.m_bytesPerRow, c.lineBytes);
    // The bit width counts the padding too: a row of one 24-bit pixel has 32 bits, not 24.
    EXPECT_EQ(s.m_bitWidth, 8 * c.lineBytes);
    EXPECT_EQ(s.m_rows, height);
    EXPECT_EQ(s.m_bitsPerPixel, c.depth);
    EXPECT_EQ(s.GetWidth(), c.width);
    EXPECT_EQ(s.GetHeight(), height);
    // Bottom-up with no gap between rows, whatever the depth.
    EXPECT_EQ(s.GetLinePtr(height - 1), s.GetBits());
    // With 5 pixels of 24 bits a row takes 16 bytes, so row 2 lies at byte 0, row 1 at byte 16 and
    // row 0 at byte 32.
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(s.GetLinePtr(y), s.GetBits() + (height - 1 - y) * c.lineBytes) << "row " << y;
    EXPECT_EQ(s.GetLinePtr(height), nullptr);
    EXPECT_EQ(s.GetLinePtr(-1), nullptr);
    // The whole block, padding included, starts zeroed.
    for (int i = 0; i < height * c.lineBytes; ++i)
        ASSERT_EQ(s.GetBits()[i], 0) << "byte " << i;
}

// Most depths round width x depth up to 32 bits: 33 x 4 is 132 bits, so 5 words or 20 bytes. Depth
// 3 behaves as three one-bit rows, each padded on its own: 33 pixels take 3 x 8 = 24 bytes, where
// 99 bits packed together would need only 16.
const LayoutCase kLayouts[] = {
    {1, 24, 4},   {2, 24, 8},   {3, 24, 12},  {4, 24, 12}, {5, 24, 16}, {640, 24, 1920},
    {33, 1, 8},   {33, 3, 24},  {33, 4, 20},  {33, 8, 36}, {33, 16, 68}, {33, 24, 100},
    {33, 48, 200}, {32, 1, 4},  {32, 3, 12},  {1, 3, 12},  {1, 48, 8},
};

INSTANTIATE_TEST_SUITE_P(Depths, RowLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. Width 33 occurs with several depths, so both numbers
                             // go into the name.
                             return "w" + std::to_string(info.param.width) + "_d" +
                                    std::to_string(info.param.depth);
                         });

// An unsupported depth must be turned down before the old block is touched, whereas a bad size
// empties the surface. Depth 32 is refused here as well, although Attach lays 32-bit pixels over a
// caller's block.
TEST(DibImage, RefusedDepthKeepsThePicture)
{
    CDibImage s;
    ASSERT_EQ(s.Create(4, 3, 24), 1);
    s.SetPixelRGB(1, 1, 10, 20, 30);
    for (int depth : {32, 0, 2, -24, 25}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(s.Create(10, 10, depth), 0);
        EXPECT_EQ(s.GetWidth(), 4);
        EXPECT_EQ(s.GetHeight(), 3);
        EXPECT_EQ(Pixel(s, 1, 1), (RGB{10, 20, 30}));
    }
}

TEST(DibImage, SizeBelowOneEmptiesTheSurface)
{
    // Widths -1 and -31 are there because rounding up could hide their sign: (-1 + 31) / 32 and
    // (-31 + 31) / 32 are both 0, so the width itself has to be tested.
    const int sizes[][3] = {{0, 10, 24}, {10, 0, 24}, {-5, 10, 24}, {10, -1, 24}, {-1, 5, 1},
                            {-31, 5, 3}, {0, 5, 48}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " depth " << size[2]);
        CDibImage s;
        ASSERT_EQ(s.Create(4, 3, 24), 1);
        EXPECT_EQ(s.Create(size[0], size[1], size[2]), 0);
        ExpectEmpty(s);
    }
}

TEST(DibImage, RecreateGivesAFreshBlackSurface)
{
    CDibImage s;
    ASSERT_EQ(s.Create(4, 4, 24), 1);
    // The 48 white bytes of this surface are more than the 32 bytes of the next, so a block reused
    // without clearing would show.
    s.FillRect(0, 0, 3, 3, 255, 255, 255);
    ASSERT_EQ(s.Create(5, 2, 24), 1);
    EXPECT_EQ(s.GetWidth(), 5);
    EXPECT_EQ(s.GetHeight(), 2);
    for (int i = 0; i < 2 * s.m_lineBytes; ++i)
        ASSERT_EQ(s.GetBits()[i], 0) << "byte " << i;
}

TEST(DibImage, NewSurfaceReadsBlackEverywhere)
{
    CDibImage s;
    ASSERT_EQ(s.Create(7, 5, 24), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Starting from -1 makes sure that black comes from the read and not from outputs left
            // alone.
            int r = -1, g = -1, b = -1;
            ASSERT_EQ(s.GetPixelRGB(x, y, &r, &g, &b), 1);
            ASSERT_EQ((RGB{r, g, b}), (RGB{0, 0, 0})) << x << "," << y;
        }
}

TEST(DibImage, PixelBytesAreBlueGreenRedBottomUp)
{
    CDibImage s;
    ASSERT_EQ(s.Create(3, 2, 24), 1);
    ASSERT_EQ(s.m_lineBytes, 12);
    EXPECT_EQ(s.SetPixelRGB(0, 0, 1, 2, 3), 1);
    EXPECT_EQ(s.SetPixelRGB(2, 1, 1, 2, 3), 1);
    // Row 1 comes first in memory: pixel (2, 1) starts at byte 2 x 3 = 6, and pixel (0, 0) at byte
    // 12, the start of the second row stored.
    const unsigned char expected[24] = {0, 0, 0, 0, 0, 0, 3, 2, 1, 0, 0, 0,
                                        3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(s.GetBits()[i], expected[i]) << "byte " << i;
    EXPECT_EQ(Pixel(s, 0, 0), (RGB{1, 2, 3}));
    EXPECT_EQ(Pixel(s, 2, 1), (RGB{1, 2, 3}));
}

TEST(DibImage, SetStoresTheLowEightBits)
{
    CDibImage s;
    ASSERT_EQ(s.Create(2, 2, 24), 1);
    // Set wraps where Add saturates: 256 becomes 0, 300 becomes 300 - 256 = 44, and -1 becomes
    // 255.
    s.SetPixelRGB(1, 0, 256, 300, -1);
    EXPECT_EQ(Pixel(s, 1, 0), (RGB{0, 44, 255}));
    s.SetPixelRGB(0, 1, INT_MIN, INT_MAX, 511);
    EXPECT_EQ(Pixel(s, 0, 1), (RGB{0, 255, 255}));
}

TEST(DibImage, AddSaturatesPerChannel)
{
    struct Case {
        RGB stored, added, result;
    };
    // The sums lie on both sides of the limit: 154 + 100 = 254 is kept, 10 + 245 = 255 just fits,
    // and 200 + 100 = 300 is cut to 255.
    const Case cases[] = {
        {{200, 10, 0}, {100, 245, 255}, {255, 255, 255}},
        {{100, 154, 155}, {100, 100, 100}, {200, 254, 255}},
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}},
        {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}},
        // Huge components saturate instead of wrapping around.
        {{1, 200, 255}, {INT_MAX, INT_MAX - 100, INT_MAX}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " + " << c.added);
        CDibImage s;
        ASSERT_EQ(s.Create(1, 1, 24), 1);
        s.SetPixelRGB(0, 0, c.stored.r, c.stored.g, c.stored.b);
        EXPECT_EQ(s.AddPixelRGB(0, 0, c.added.r, c.added.g, c.added.b), 1);
        EXPECT_EQ(Pixel(s, 0, 0), c.result);
    }
}

TEST(DibImage, PixelOperationsOutsideChangeNothing)
{
    CDibImage s;
    ASSERT_EQ(s.Create(5, 3, 24), 1);
    SetPaddingCanary(&s);
    // Each edge is tried one step outside. Column 5 would start at byte 15 of a 16-byte row, which
    // is its padding, so the canary catches a write there. The int limits must be turned down
    // before they enter an address calculation, where they would overflow.
    const int outside[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {INT_MIN, 1}, {1, INT_MAX}};
    for (const auto& p : outside) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        int r = 7, g = 8, b = 9;
        EXPECT_EQ(s.GetPixelRGB(p[0], p[1], &r, &g, &b), 0);
        // A created 24-bit surface clears the outputs even when the position is outside.
        EXPECT_EQ((RGB{r, g, b}), (RGB{0, 0, 0}));
        EXPECT_EQ(s.SetPixelRGB(p[0], p[1], 1, 2, 3), 0);
        EXPECT_EQ(s.AddPixelRGB(p[0], p[1], 1, 2, 3), 0);
    }
    EXPECT_EQ(CountLit(s), 0);
    EXPECT_TRUE(PaddingIntact(s));
}

TEST(DibImage, OtherDepthsHaveRowsButNoPixels)
{
    CDibImage s;
    ASSERT_EQ(s.Create(10, 4, 8), 1);
    EXPECT_NE(s.GetLinePtr(0), nullptr);
    EXPECT_EQ(s.GetLinePtr(3), s.GetBits());
    int r = 7, g = 8, b = 9;
    EXPECT_EQ(s.GetPixelRGB(0, 0, &r, &g, &b), 0);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(s.SetPixelRGB(0, 0, 1, 2, 3), 0);
    EXPECT_EQ(s.AddPixelRGB(0, 0, 1, 2, 3), 0);
    // Rows here are 12 bytes long. Writing three bytes for each of 10 pixels would take 30 and run
    // over the following rows, so drawing has to check the depth as well as the bounds.
    s.FillRect(0, 0, 9, 3, 255, 255, 255);
    s.FillCircle(4, 2, 3, 255, 255, 255);
    s.AddGradientLine(0, 0, 9, 3, 0xFFFFFF, 0x0000FF);
    for (int i = 0; i < 4 * s.m_lineBytes; ++i)
        ASSERT_EQ(s.GetBits()[i], 0) << "byte " << i;
}

TEST(DibImage, RowSizeBeyondIntIsRefused)
{
    // Each of these rows needs more bits than an int holds. In 32 bits, 89478486 x 48 wraps around
    // to a row of one word, a block far too short for its pixels; 89478485 x 24 fits, but its row
    // rounded up to whole words does not.
    const int sizes[][3] = {{INT_MAX, 1, 48}, {INT_MAX, 1, 24}, {INT_MAX, 1, 3},
                            {89478486, 1, 48}, {89478485, 1, 24}, {715827873, 1, 3},
                            {0x4000000, 1, 48}};
    // The 3-bit case overflows only through padding: 715827873 x 3 is 2147483619 and fits, but
    // each plane rounded up to 715827904 bits makes 2147483712, above INT_MAX.
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " depth " << size[2]);
        CDibImage s;
        ASSERT_EQ(s.Create(4, 3, 24), 1);
        EXPECT_EQ(s.Create(size[0], size[1], size[2]), 0);
        ExpectEmpty(s);
    }
}

TEST(DibImage, BlockBeyondTheAddressSpaceIsRefused)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 3 GiB block may be had on a 64-bit build";
    // 32767 rows of 98,304 bytes: more than a 32-bit process can address as one block.
    CDibImage s;
    ASSERT_EQ(s.Create(4, 3, 24), 1);
    EXPECT_EQ(s.Create(32767, 32767, 24), 0);
    ExpectEmpty(s);
    // At 48 bits a row takes 196,604 bytes and the block 6,442,123,268. Cut to 32 bits that is
    // 2,147,155,972, so a product that wrapped would ask for far too little.
    EXPECT_EQ(s.Create(32767, 32767, 48), 0);
    ExpectEmpty(s);
}

}  // namespace
