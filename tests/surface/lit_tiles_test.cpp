// The tiles AddTexturedQuad marks: every tile in which it lights a pixel, and, away from the
// right-hand edge of the destination (where a clipped run may end in a short black gap), no tile
// that it leaves black.
#include "surface/lit_tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/texture_cache.h"
#include "surface/textured_quad.h"
#include "tests/surface/surface_test_util.h"

namespace {

// A ring round a black core, black corners, and a few lone texels scattered in the dark: the shape
// of the effect's sprite, whose black the marks must pass over.
void MakeRing(CDibImage* src, int side)
{
    ASSERT_EQ(src->Create(side, side, 24), 1);
    int c = side / 2;
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            int d2 = (u - c) * (u - c) + (v - c) * (v - c);
            if (d2 >= side * side / 25 && d2 <= side * side / 9)
                src->SetPixelRGB(u, v, 30 + u % 7, 60, 90);
        }
    for (int k = 0; k < side; k += 5)
        src->SetPixelRGB((k * 7) % side, (k * 13) % side, 1, 2, 3);
}

struct SQUARE_CASE {
    const char* name;
    int left, top, side;  // of the square's corners, which lie `side` apart
    int bytes;            // of the destination's pixels: 3 made, 4 attached
};

// Scaled copies (side up to 200 of a 216 source), reduced and enlarged sampling, each also cut by
// the destination's edges, on both pixel sizes.
const SQUARE_CASE CASES[] = {
    {"Copy", 37, 21, 90, 3},           {"CopyCut", -41, 150, 180, 4},
    {"Reduced", 20, 5, 210, 3},        {"ReducedCut", 150, -60, 212, 4},
    {"Enlarged", -700, -500, 1500, 3}, {"EnlargedCut", 100, 60, 600, 4},
    {"Tiny", 300, 200, 3, 3},          {"NearlyWhole", -3, -2, 330, 4},
};

class LitMarks : public testing::TestWithParam<SQUARE_CASE> {};

TEST_P(LitMarks, MarkTheTilesTheyLightAndNoOthers)
{
    const SQUARE_CASE& c = GetParam();
    const int width = 331, height = 245;  // neither a whole number of tiles
    CDibImage src, dest;
    MakeRing(&src, 216);
    std::vector<unsigned char> block;
    if (c.bytes == 4) {
        block.assign(4 * width * height, 0);
        ASSERT_EQ(dest.Attach(block.data(), width, height, 4 * width), 1);
    } else {
        ASSERT_EQ(dest.Create(width, height, 24), 1);
    }
    CTextureCache cache;
    ASSERT_EQ(cache.Build(&src, width, c.bytes), 1);
    int columns = (width + LIT_TILE_WIDTH - 1) / LIT_TILE_WIDTH;
    int rows = (height + LIT_TILE_HEIGHT - 1) / LIT_TILE_HEIGHT;
    std::vector<unsigned char> tiles(columns * rows, 0);
    LIT_TILES lit = {tiles.data(), columns};
    QUAD square = {c.left, c.top, c.left + c.side, c.top, c.left + c.side, c.top + c.side,
                   c.left, c.top + c.side};
    const QUAD whole = {0, 0, 215, 0, 215, 215, 0, 215};
    AddTexturedQuad(&dest, &square, &src, &whole, &cache, &lit);

    std::vector<unsigned char> shows(columns * rows, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(Pixel(dest, x, y) == RGB{0, 0, 0}))
                shows[(y / LIT_TILE_HEIGHT) * columns + x / LIT_TILE_WIDTH] = 1;
    int marked = 0;
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < columns; ++tx) {
            int i = ty * columns + tx;
            marked += tiles[i];
            ASSERT_TRUE(tiles[i] <= 1) << tx << ", " << ty;
            if (shows[i]) {
                ASSERT_EQ(tiles[i], 1) << "lit but not marked: tile " << tx << ", " << ty;
            } else if (tx < columns - 1) {
                ASSERT_EQ(tiles[i], 0) << "marked but black: tile " << tx << ", " << ty;
            }
        }
    EXPECT_GT(marked, 0);
}

INSTANTIATE_TEST_SUITE_P(Squares, LitMarks, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<SQUARE_CASE>& info) {
                             return std::string(info.param.name);
                         });

// Without a cache the square is added texel by texel, and all of its rows and columns are marked.
TEST(LitMarksUncached, MarkTheWholeVisibleSquare)
{
    CDibImage src, dest;
    MakeRing(&src, 40);
    ASSERT_EQ(dest.Create(64, 32, 24), 1);
    std::vector<unsigned char> tiles(4 * 4, 0);
    LIT_TILES lit = {tiles.data(), 4};
    const QUAD square = {20, -5, 50, -5, 50, 25, 20, 25};
    const QUAD whole = {0, 0, 39, 0, 39, 39, 0, 39};
    AddTexturedQuad(&dest, &square, &src, &whole, nullptr, &lit);
    const std::vector<unsigned char> expected = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    EXPECT_EQ(tiles, expected);
}

}  // namespace
