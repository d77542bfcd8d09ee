// The textured quadrilateral and its spans.
#include "surface/textured_quad.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "tests/surface/surface_test_util.h"

namespace {

typedef std::pair<int, int> Texel;  // (u, v), or (-1, -1) where nothing was added
const Texel kNone = {-1, -1};

class TexturedQuad : public testing::Test {
protected:
    // An 8 x 8 source whose pixel (u, v) is (1 + u, 1 + v, 100), so every texel is lit and says
    // where it came from; a black 20 x 20 destination.
    void SetUp() override
    {
        ASSERT_EQ(src.Create(8, 8, 24), 1);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                src.SetPixelRGB(u, v, 1 + u, 1 + v, 100);
        ASSERT_EQ(dest.Create(20, 20, 24), 1);
    }

    Texel Shown(int x, int y) const
    {
        RGB c = Pixel(dest, x, y);
        if (c == RGB{0, 0, 0})
            return kNone;
        EXPECT_EQ(c.b, 100) << "(" << x << ", " << y << ") holds no single texel";
        return {c.r - 1, c.g - 1};
    }

    // Texels shown by columns x0 to x1 of row y.
    std::vector<Texel> ShownRow(int y, int x0, int x1) const
    {
        std::vector<Texel> row;
        for (int x = x0; x <= x1; ++x)
            row.push_back(Shown(x, y));
        return row;
    }

    // Columns of row y that show anything, as '#' and '.'.
    std::string RowMask(int y) const
    {
        std::string mask;
        for (int x = 0; x < dest.GetWidth(); ++x)
            mask += Shown(x, y) == kNone ? '.' : '#';
        return mask;
    }

    void Draw(QUAD destQuad, QUAD srcQuad) { AddTexturedQuad(&dest, &destQuad, &src, &srcQuad); }

    const QUAD kWholeSource = {0, 0, 7, 0, 7, 7, 0, 7};
    CDibImage src;
    CDibImage dest;
};

TEST_F(TexturedQuad, CopiesAtEqualSize)
{
    Draw({2, 2, 5, 2, 5, 5, 2, 5}, {0, 0, 3, 0, 3, 3, 0, 3});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            EXPECT_EQ(Shown(x, y), inside ? Texel(x - 2, y - 2) : kNone) << x << "," << y;
        }
}

// Columns (and rows) of a square quadrilateral of the given side, mapped from the whole source.
struct ScaleCase {
    const char* name;
    QUAD destQuad;
    int first;              // first column and row of the square
    std::vector<int> shown;  // source columns shown by its columns, source rows by its rows
};

class Scaling : public TexturedQuad, public testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, ColumnsAndRowsShowTheTabledTexels)
{
    const ScaleCase& c = GetParam();
    Draw(c.destQuad, kWholeSource);
    const int n = static_cast<int>(c.shown.size());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int i = x - c.first, j = y - c.first;
            bool inside = i >= 0 && i < n && j >= 0 && j < n;
            EXPECT_EQ(Shown(x, y), inside ? Texel(c.shown[i], c.shown[j]) : kNone) << x << "," << y;
        }
}

const ScaleCase kScales[] = {
    {"Enlarged", {10, 10, 13, 10, 13, 13, 10, 13}, 10, {0, 2, 4, 7}},
    {"Reduced", {4, 4, 6, 4, 6, 6, 4, 6}, 4, {0, 3, 7}},
    {"Identity", {3, 3, 10, 3, 10, 10, 3, 10}, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"Doubled", {0, 0, 15, 0, 15, 15, 0, 15}, 0, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7}},
};

INSTANTIATE_TEST_SUITE_P(Squares, Scaling, testing::ValuesIn(kScales),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TexturedQuad, OppositeWindingMirrors)
{
    Draw({13, 10, 10, 10, 10, 13, 13, 13}, kWholeSource);
    const std::vector<int> columns = {7, 5, 3, 0};
    const std::vector<int> rows = {0, 2, 4, 7};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Shown(10 + i, 10 + j), Texel(columns[i], rows[j])) << i << "," << j;
    EXPECT_EQ(CountLit(dest), 16);
}

TEST_F(TexturedQuad, DiamondFillsBetweenItsEdges)
{
    Draw({5, 0, 10, 5, 5, 10, 0, 5}, kWholeSource);
    EXPECT_EQ(RowMask(0), ".....#..............");
    EXPECT_EQ(Shown(5, 0), Texel(0, 0));
    EXPECT_EQ(RowMask(5), "###########.........");
    EXPECT_EQ(ShownRow(5, 0, 10),
              (std::vector<Texel>{{0, 7}, {0, 7}, {1, 6}, {2, 5}, {2, 5}, {3, 4}, {4, 3}, {4, 3},
                                  {5, 2}, {6, 1}, {7, 0}}));
    EXPECT_EQ(RowMask(10), ".....#..............");
    EXPECT_EQ(Shown(5, 10), Texel(7, 7));
    for (int y = 0; y <= 10; ++y) {
        int half = y <= 5 ? y : 10 - y;
        EXPECT_EQ(RowMask(y), std::string(5 - half, '.') + std::string(2 * half + 1, '#') +
                                  std::string(14 - half, '.'))
            << "row " << y;
    }
    EXPECT_EQ(RowMask(11), std::string(20, '.'));
}

TEST_F(TexturedQuad, ClippingKeepsTheMapping)
{
    Draw({-3, 0, 4, 0, 4, 3, -3, 3}, kWholeSource);
    const std::vector<int> rows = {0, 2, 4, 7};
    for (int y = 0; y < 4; ++y) {
        std::vector<Texel> expected;
        for (int x = 0; x <= 4; ++x)
            expected.push_back({x + 3, rows[y]});
        EXPECT_EQ(ShownRow(y, 0, 4), expected) << "row " << y;
    }
    EXPECT_EQ(CountLit(dest), 20);
}

TEST_F(TexturedQuad, FirstEdgeWinsATie)
{
    // Self-crossing: on row 2 edges 0 and 2 both cross at column 2, showing (3, 0) and (3, 7).
    Draw({0, 0, 4, 4, 0, 4, 4, 0}, kWholeSource);
    EXPECT_EQ(RowMask(2), "..#.................");
    EXPECT_EQ(Shown(2, 2), Texel(3, 0));
}

TEST_F(TexturedQuad, FirstEdgeKeepsTheRightCrossing)
{
    // On row 1 edges 0 and 1 both end the span at column 1, showing (3, 0) and (7, 3); edge 2
    // starts it at column 0.
    Draw({1, 0, 1, 2, 0, 0, 0, 1}, kWholeSource);
    EXPECT_EQ(ShownRow(1, 0, 2), (std::vector<Texel>{{0, 7}, {3, 0}, kNone}));
}

TEST_F(TexturedQuad, QuarterTurnWalksDownSourceColumns)
{
    // Corners shifted by one: destination (2 + i, 2 + j) shows source (j, 3 - i), so each row of
    // the destination runs along a column of the source.
    Draw({2, 2, 5, 2, 5, 5, 2, 5}, {0, 3, 0, 0, 3, 0, 3, 3});
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(ShownRow(2 + j, 2, 5), (std::vector<Texel>{{j, 3}, {j, 2}, {j, 1}, {j, 0}}))
            << "row " << 2 + j;
    EXPECT_EQ(CountLit(dest), 16);
}

TEST_F(TexturedQuad, EdgesAreCrossedFromTheirFirstCorner)
{
    // The edge between (0, 0) and (3, 2) crosses row 1 at column 1 when it runs from (0, 0), and
    // at column 2 when it runs from (3, 2).
    Draw({0, 0, 3, 2, 0, 2, 0, 2}, kWholeSource);
    EXPECT_EQ(RowMask(1), "##..................");
    dest.FillRect(0, 0, 19, 19, 0, 0, 0);
    Draw({0, 0, 0, 2, 0, 2, 3, 2}, kWholeSource);
    EXPECT_EQ(RowMask(1), "###.................");
}

TEST_F(TexturedQuad, DegenerateAndDistantQuadsDrawNothing)
{
    const QUAD quads[] = {
        {5, 5, 5, 5, 5, 5, 5, 5},               // every edge horizontal
        {0, 7, 19, 7, 3, 7, -4, 7},             // likewise, on a wider row
        {-9, 2, -1, 2, -1, 9, -9, 9},           // maxX < 0
        {20, 2, 29, 2, 29, 9, 20, 9},           // minX at the width
        {2, -9, 9, -9, 9, -1, 2, -1},           // maxY < 0
        {2, 20, 9, 20, 9, 29, 2, 29},           // minY at the height
        {INT_MIN, INT_MIN, -1, INT_MIN, -1, -1, INT_MIN, -1},
    };
    for (const QUAD& q : quads)
        Draw(q, kWholeSource);
    EXPECT_EQ(CountLit(dest), 0);
}

TEST_F(TexturedQuad, EmptyOrForeignSourceAddsNothing)
{
    // The frame's stand-in when there is no sprite: an empty source and a one-pixel quad at -1.
    const QUAD noSprite = {0, 0, -1, 0, -1, -1, 0, -1};
    CDibImage empty;
    CDibImage grey;
    ASSERT_EQ(grey.Create(8, 8, 8), 1);
    QUAD d = {2, 2, 12, 2, 12, 12, 2, 12};
    AddTexturedQuad(&dest, &d, &empty, &noSprite);
    AddTexturedQuad(&dest, &d, &empty, &kWholeSource);
    AddTexturedQuad(&dest, &d, &grey, &kWholeSource);
    EXPECT_EQ(CountLit(dest), 0);
    // On a real source the same quad shows texel (0, 0) everywhere but its last row and column:
    // the source points between 0 and -1 truncate toward zero, not down.
    Draw(d, noSprite);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool zero = x >= 2 && x <= 11 && y >= 2 && y <= 11;
            EXPECT_EQ(Shown(x, y), zero ? Texel(0, 0) : kNone) << x << "," << y;
        }
}

TEST_F(TexturedQuad, SourceOutsideReadsBlack)
{
    // The right half of the span maps beyond the source's last column.
    AddTexturedSpan(&dest, 0, 15, 0, &src, 0, 0, 15, 0);
    std::vector<Texel> expected;
    for (int u = 0; u < 16; ++u)
        expected.push_back(u < 8 ? Texel(u, 0) : kNone);
    EXPECT_EQ(ShownRow(0, 0, 15), expected);
}

TEST_F(TexturedQuad, SpansRunEitherWay)
{
    AddTexturedSpan(&dest, 5, 2, 0, &src, 0, 0, 3, 0);
    EXPECT_EQ(ShownRow(0, 0, 6),
              (std::vector<Texel>{kNone, kNone, {3, 0}, {2, 0}, {1, 0}, {0, 0}, kNone}));
    // A span of one column reads its first source point alone.
    AddTexturedSpan(&dest, 3, 3, 1, &src, 5, 6, 0, 0);
    EXPECT_EQ(RowMask(1), "...#................");
    EXPECT_EQ(Shown(3, 1), Texel(5, 6));
    // Clipped on both sides, still anchored at its ends: column x shows u = (x + 10) / 2.
    AddTexturedSpan(&dest, -10, 30, 2, &src, 0, 4, 20, 4);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(Shown(x, 2), (x + 10) / 2 < 8 ? Texel((x + 10) / 2, 4) : kNone) << x;
    // Rows outside the destination are left alone.
    AddTexturedSpan(&dest, 0, 19, -1, &src, 0, 0, 7, 7);
    AddTexturedSpan(&dest, 0, 19, 20, &src, 0, 0, 7, 7);
    EXPECT_EQ(CountLit(dest), 4 + 1 + 6);
}

TEST(TexturedColours, AddsWithSaturationAndSkipsBlack)
{
    CDibImage src, dest;
    ASSERT_EQ(src.Create(3, 1, 24), 1);
    ASSERT_EQ(dest.Create(3, 1, 24), 1);
    src.SetPixelRGB(1, 0, 0, 0, 1);
    src.SetPixelRGB(2, 0, 200, 0, 0);
    dest.FillHLine(0, 2, 0, 100, 7, 9);
    AddTexturedSpan(&dest, 0, 2, 0, &src, 0, 0, 2, 0);
    EXPECT_EQ(RowColors(dest, 0), (std::vector<RGB>{{100, 7, 9}, {100, 7, 10}, {255, 7, 9}}));
}

TEST(TexturedLarge, HugeQuadsTouchOnlyPixelsInside)
{
    // A square 60,000 pixels across around a 19 x 13 surface (rows padded to 60 bytes): every pixel
    // shows the source's middle texel once.
    CDibImage src, dest;
    ASSERT_EQ(src.Create(8, 8, 24), 1);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            src.SetPixelRGB(u, v, 1 + u, 1 + v, 100);
    ASSERT_EQ(dest.Create(19, 13, 24), 1);
    SetPaddingCanary(&dest);
    const QUAD whole = {0, 0, 7, 0, 7, 7, 0, 7};
    const QUAD square = {-30000, -30000, 30000, -30000, 30000, 30000, -30000, 30000};
    AddTexturedQuad(&dest, &square, &src, &whole);
    for (int y = 0; y < 13; ++y)
        EXPECT_EQ(RowColors(dest, y), std::vector<RGB>(19, RGB{4, 4, 100})) << "row " << y;
    // A diamond 80,000 across, turned against the rows: still every pixel once, nothing beyond.
    dest.FillRect(0, 0, 18, 12, 0, 0, 0);
    const QUAD diamond = {9, -40000, 40009, 6, 9, 40006, -39991, 6};
    AddTexturedQuad(&dest, &diamond, &src, &whole);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x) {
            RGB c = Pixel(dest, x, y);
            EXPECT_TRUE(c.r >= 1 && c.r <= 8 && c.g >= 1 && c.g <= 8 && c.b == 100)
                << x << "," << y << " " << c;
        }
    EXPECT_TRUE(PaddingIntact(dest));
}

TEST(TexturedLarge, ExtremeCornersMapExactly)
{
    // Corners at the ends of the int range, the same on both surfaces, map every pixel onto itself,
    // although the edge and span products reach beyond 2^63.
    CDibImage src, dest;
    ASSERT_EQ(src.Create(8, 8, 24), 1);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            src.SetPixelRGB(u, v, 1 + u, 1 + v, 100);
    ASSERT_EQ(dest.Create(19, 13, 24), 1);
    SetPaddingCanary(&dest);
    const QUAD square = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX};
    AddTexturedQuad(&dest, &square, &src, &square);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x) {
            RGB expected = x < 8 && y < 8 ? RGB{1 + x, 1 + y, 100} : RGB{0, 0, 0};
            EXPECT_EQ(Pixel(dest, x, y), expected) << x << "," << y;
        }
    // Cut along the diagonal from (INT_MIN, INT_MIN) to (INT_MAX, INT_MAX): the edge crosses row
    // y at column y exactly.
    dest.FillRect(0, 0, 18, 12, 0, 0, 0);
    const QUAD lowerLeft = {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    AddTexturedQuad(&dest, &lowerLeft, &src, &lowerLeft);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x) {
            RGB expected = x <= y && x < 8 && y < 8 ? RGB{1 + x, 1 + y, 100} : RGB{0, 0, 0};
            EXPECT_EQ(Pixel(dest, x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(PaddingIntact(dest));
}

}  // namespace
