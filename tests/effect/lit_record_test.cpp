// The record of what the frames lit: the frame is black outside it, clearing it alone is a whole
// clear, and the changed boxes hold every pixel in which a frame differs from the one before.
#include "effect/lit_record.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"
#include "effect/frame_hash.h"

namespace {

std::vector<unsigned char> Bytes(const CDibImage& image)
{
    PIXEL_BLOCK block = BlockOf(image);
    return std::vector<unsigned char>(block.bits, block.bits + BlockBytes(block));
}

// One byte a pixel of g_frame, top row first: 1 inside the boxes. Boxes outside the frame or
// overlapping another fail the test.
std::vector<unsigned char> Cover(const FRAME_BOXES& set)
{
    int w = g_frame.GetWidth();
    int h = g_frame.GetHeight();
    std::vector<unsigned char> cover(static_cast<size_t>(w) * h, 0);
    for (const PIXEL_RECT* b = set.boxes; b < set.boxes + set.count; ++b) {
        EXPECT_TRUE(b->left >= 0 && b->top >= 0 && b->left <= b->right && b->top <= b->bottom &&
                    b->right < w && b->bottom < h)
            << b->left << "," << b->top << " " << b->right << "," << b->bottom;
        for (int y = b->top; y <= b->bottom && y < h; ++y)
            for (int x = b->left; x <= b->right && x < w; ++x) {
                EXPECT_EQ(cover[static_cast<size_t>(y) * w + x], 0) << "overlap at " << x << "," << y;
                cover[static_cast<size_t>(y) * w + x] = 1;
            }
    }
    return cover;
}

// The first pixel outside `cover` that `test` picks, as "x,y", or "" when there is none.
template <typename TEST>
std::string FirstOutside(const std::vector<unsigned char>& cover, TEST test)
{
    int w = g_frame.GetWidth();
    for (int y = 0; y < g_frame.GetHeight(); ++y)
        for (int x = 0; x < w; ++x)
            if (!cover[static_cast<size_t>(y) * w + x] && test(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

int IsLit(const CDibImage& frame, int x, int y)
{
    int r, g, b;
    frame.GetPixelRGB(x, y, &r, &g, &b);
    return r | g | b;
}

struct RECORD_CASE {
    int width;
    int height;
    uint32_t seed;
    int frames;
};

// With and without row padding, and stars larger than the screen.
const RECORD_CASE CASES[] = {{1920, 1080, 1, 60}, {1023, 767, 7, 120}, {333, 250, 3, 200}};

class LitRecordFrames : public ::testing::TestWithParam<RECORD_CASE> {
protected:
    void TearDown() override { StopEffect(); }
};

TEST_P(LitRecordFrames, BlackOutsideClearedExactlyChangesInside)
{
    const RECORD_CASE& c = GetParam();
    g_screenWidth = static_cast<short>(c.width);
    g_screenHeight = static_cast<short>(c.height);
    StartEffectSeeded(c.seed);
    ASSERT_NE(g_frame.GetBits(), nullptr);
    // The depths spread as they stay: near stars, distant ones, and squares cut by the edges.
    for (int k = 0; k < 1000; ++k)
        AdvanceParticles();
    CDibImage last;
    ASSERT_EQ(last.Create(c.width, c.height, 24), 1);
    int partial = 0;
    for (int k = 1; k <= c.frames; ++k) {
        SCOPED_TRACE(k);
        ClearFrame();
        std::vector<unsigned char> cleared = Bytes(g_frame);
        g_frame.FillRect(0, 0, c.width - 1, c.height - 1, 0, 0, 0);
        ASSERT_TRUE(cleared == Bytes(g_frame)) << "the clear left lit bytes";
        DrawGlows();
        DrawCores();
        AdvanceParticles();

        FRAME_BOXES drawn, before, changed;
        GetFrameBoxes(&drawn, &before);
        GetChangedBoxes(&changed);
        ASSERT_FALSE(drawn.whole || before.whole || changed.whole);
        std::vector<unsigned char> coverDrawn = Cover(drawn);
        ASSERT_EQ(FirstOutside(coverDrawn, [](int x, int y) { return IsLit(g_frame, x, y); }), "")
            << "lit outside the frame's record";
        std::vector<unsigned char> coverChanged = Cover(changed);
        ASSERT_EQ(FirstOutside(coverChanged,
                               [&](int x, int y) {
                                   int r0, g0, b0, r1, g1, b1;
                                   g_frame.GetPixelRGB(x, y, &r0, &g0, &b0);
                                   last.GetPixelRGB(x, y, &r1, &g1, &b1);
                                   return r0 != r1 || g0 != g1 || b0 != b1;
                               }),
                  "")
            << "a change outside both frames' records";
        std::vector<unsigned char> coverBefore = Cover(before);
        ASSERT_EQ(FirstOutside(coverChanged,
                               [&](int x, int y) {
                                   size_t i = static_cast<size_t>(y) * c.width + x;
                                   return coverDrawn[i] | coverBefore[i];
                               }),
                  "")
            << "the changed boxes leave out part of a frame's record";
        size_t area = 0;
        for (unsigned char in : coverChanged)
            area += in;
        partial += area < coverChanged.size();
        memcpy(last.GetBits(), g_frame.GetBits(), Bytes(g_frame).size());
    }
    // Only a star nearly in the eye lights every tile.
    EXPECT_GE(2 * partial, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LitRecordFrames, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<RECORD_CASE>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Tile maps as text, a row of tiles a line, '#' set; the rectangles read back into a map.
std::vector<unsigned char> Map(const std::vector<std::string>& rows)
{
    std::vector<unsigned char> map;
    for (const std::string& row : rows)
        for (char c : row)
            map.push_back(c == '#');
    return map;
}

struct MERGE_CASE {
    const char* name;
    std::vector<std::string> a;
    std::vector<std::string> b;  // empty: none
    int gap;
    std::vector<std::string> covered;  // the tiles the rectangles cover
    int count;                         // how many rectangles
};

const MERGE_CASE MERGES[] = {
    {"Empty", {"....", "...."}, {}, 0, {"....", "...."}, 0},
    {"Column", {".#..", ".#..", ".#.."}, {}, 0, {".#..", ".#..", ".#.."}, 1},
    {"Ring", {".###.", ".#.#.", ".###."}, {}, 0, {".###.", ".#.#.", ".###."}, 4},
    {"RingJoined", {".###.", ".#.#.", ".###."}, {}, 1, {".###.", ".###.", ".###."}, 1},
    {"GapTooWide", {"#..#", "#..#"}, {}, 1, {"#..#", "#..#"}, 2},
    {"Union", {"##..", "....", "..##"}, {"....", ".##.", "..##"}, 0, {"##..", ".##.", "..##"}, 3},
    {"Stairs", {"#...", "##..", "###."}, {}, 0, {"#...", "##..", "###."}, 3},
    {"Full", {"###", "###"}, {"#..", "..."}, 0, {"###", "###"}, 1},
};

class MergeTiles : public ::testing::TestWithParam<MERGE_CASE> {};

// On a frame of 3 1/2 tiles by 2 1/2 per map size's last column and row, so the last rectangles
// end at the frame's edge.
TEST_P(MergeTiles, CoverTheSetTilesOnceInFewRectangles)
{
    const MERGE_CASE& c = GetParam();
    int columns = static_cast<int>(c.a[0].size());
    int rows = static_cast<int>(c.a.size());
    int width = columns * LIT_TILE_WIDTH - 5;
    int height = rows * LIT_TILE_HEIGHT - 3;
    std::vector<unsigned char> a = Map(c.a), b = Map(c.b);
    std::vector<PIXEL_RECT> out(columns * rows);
    std::vector<int> open(6 * (columns + 1));
    int count = CLitRecord::MergeTiles(a.data(), c.b.empty() ? nullptr : b.data(), columns, rows,
                                       width, height, c.gap, out.data(), open.data());
    EXPECT_EQ(count, c.count);
    std::vector<int> pixels(static_cast<size_t>(width) * height, 0);
    for (int i = 0; i < count; ++i) {
        const PIXEL_RECT& r = out[i];
        ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right < width && r.bottom < height &&
                    r.left <= r.right && r.top <= r.bottom)
            << i;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                ++pixels[static_cast<size_t>(y) * width + x];
    }
    std::vector<unsigned char> covered = Map(c.covered);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x],
                      covered[(y / LIT_TILE_HEIGHT) * columns + x / LIT_TILE_WIDTH])
                << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Maps, MergeTiles, ::testing::ValuesIn(MERGES),
                         [](const ::testing::TestParamInfo<MERGE_CASE>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
