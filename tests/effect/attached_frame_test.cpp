#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/frame_hash.h"
#include "effect/particles.h"
#include "surface/lit_tiles.h"

namespace {

struct ATTACHED_CASE {
    int width;
    int height;
    uint32_t seed;
    int frames;
};

// With and without row padding in the 24-bit frame, stars larger than the scaled copies, and a
// frame so low that there is no sprite.
const ATTACHED_CASE CASES[] = {
    {800, 600, 1, 200}, {1023, 767, 7, 150}, {1920, 1080, 2, 100}, {17, 1000, 4, 300},
    {640, 4, 5, 50},
};

const int PADDING = 8;
const unsigned char GUARD = 0x5a;

// What one frame leaves: its channels hashed top-down, and its boxes.
struct FRAME_RECORD {
    uint64_t hash;
    int whole;
    std::vector<int> boxes;
};

uint64_t HashOf(const CDibImage& frame)
{
    uint64_t hash = FNV1A64_BASIS;
    int bytes = frame.PixelBytes();
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const unsigned char* p = frame.GetLinePtr(y);
        for (int x = 0; x < frame.GetWidth(); ++x, p += bytes)
            hash = Fnv1a64(p, 3, hash);
    }
    return hash;
}

FRAME_RECORD Record()
{
    FRAME_RECORD r = {HashOf(g_frame), 0, {}};
    FRAME_BOXES drawn, before;
    GetFrameBoxes(&drawn, &before);
    r.whole = drawn.whole;
    for (int i = 0; i < drawn.count; ++i) {
        const PIXEL_RECT& b = drawn.boxes[i];
        r.boxes.insert(r.boxes.end(), {b.left, b.top, b.right, b.bottom});
    }
    return r;
}

class AttachedFrame : public ::testing::TestWithParam<ATTACHED_CASE> {
protected:
    void TearDown() override { StopEffect(); }
};

// A frame attached to a 32-bit block shows, frame after frame, the very channels and boxes of the
// effect's own 24-bit frame; its fourth bytes stay 0 and nothing is written beyond its rows.
TEST_P(AttachedFrame, ShowsTheChannelsAndBoxesOfTheOwnFrame)
{
    const ATTACHED_CASE& c = GetParam();
    g_screenWidth = static_cast<short>(c.width);
    g_screenHeight = static_cast<short>(c.height);
    StartEffectSeeded(c.seed);
    std::vector<FRAME_RECORD> own;
    for (int k = 0; k < c.frames; ++k) {
        DrawFrame();
        own.push_back(Record());
    }
    StopEffect();

    int lineBytes = 4 * c.width + PADDING;
    std::vector<unsigned char> block(static_cast<size_t>(lineBytes) * c.height, GUARD);
    StartEffectInto(c.seed, block.data(), lineBytes);
    ASSERT_EQ(g_frame.GetBits(), block.data());
    for (int k = 0; k < c.frames; ++k) {
        DrawFrame();
        FRAME_RECORD attached = Record();
        SCOPED_TRACE(k);
        ASSERT_EQ(attached.hash, own[k].hash);
        ASSERT_EQ(attached.whole, own[k].whole);
        ASSERT_EQ(attached.boxes, own[k].boxes);
    }
    StopEffect();
    for (int y = 0; y < c.height; ++y) {
        const unsigned char* row = block.data() + static_cast<size_t>(y) * lineBytes;
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(row[4 * x + 3], 0) << x << ", " << y;
        for (int k = 4 * c.width; k < lineBytes; ++k)
            ASSERT_EQ(row[k], GUARD) << "padding of row " << y;
    }
}

// Frames drawn in turn into three blocks, each over the older frame it holds and with its own
// record, are the effect's own frames, whichever order the blocks come back in (one taken twice
// running too), and each record holds what its block lit.
TEST_P(AttachedFrame, FramesDrawnInTurnIntoSeveralBlocksAreTheOwnFrames)
{
    const ATTACHED_CASE& c = GetParam();
    g_screenWidth = static_cast<short>(c.width);
    g_screenHeight = static_cast<short>(c.height);
    StartEffectSeeded(c.seed);
    std::vector<uint64_t> own;
    for (int k = 0; k < c.frames; ++k) {
        DrawFrame();
        own.push_back(HashOf(g_frame));
    }
    StopEffect();

    const int BLOCKS = 3;
    int lineBytes = 4 * c.width + PADDING;
    std::vector<unsigned char> bits[BLOCKS];
    CDibImage blocks[BLOCKS];
    CLitRecord records[BLOCKS];
    for (int i = 0; i < BLOCKS; ++i) {
        bits[i].assign(static_cast<size_t>(lineBytes) * c.height, GUARD);
        ASSERT_EQ(blocks[i].Attach(bits[i].data(), c.width, c.height, lineBytes), 1);
        ASSERT_EQ(records[i].Start(&blocks[i]), 1);
    }
    StartEffectInto(c.seed, bits[0].data(), lineBytes);
    const int TURNS[] = {0, 1, 2, 0, 0, 2, 1, 1, 0};
    for (int k = 0; k < c.frames; ++k) {
        int i = TURNS[k % (sizeof TURNS / sizeof TURNS[0])];
        DrawPictureOn(&blocks[i], &records[i]);
        AdvanceParticles();
        SCOPED_TRACE(k);
        ASSERT_EQ(HashOf(blocks[i]), own[k]) << "block " << i;
        const unsigned char* tiles = records[i].Tiles(0, &blocks[i]);
        ASSERT_NE(tiles, nullptr);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                int r, g, b;
                blocks[i].GetPixelRGB(x, y, &r, &g, &b);
                int tile = (y >> LIT_TILE_SHIFT_Y) * records[i].Columns() + (x >> LIT_TILE_SHIFT_X);
                ASSERT_TRUE(!(r | g | b) || tiles[tile])
                    << "lit outside the record at " << x << ", " << y;
            }
    }
    StopEffect();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AttachedFrame, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ATTACHED_CASE>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
