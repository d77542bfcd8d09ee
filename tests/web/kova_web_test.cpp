// The module the web page drives, run under node: its still frames and its picture against the
// native build's frames, its refusals, its reading of the query, and the angles of the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/effect_math.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/frame_hash.h"
#include "tests/effect/golden_frames.h"
#include "web/kova_web.h"

namespace {

class KovaWeb : public ::testing::Test {
protected:
    void TearDown() override { kova_stop(); }
};

// The canvas's picture of g_frame, made pixel by pixel.
std::vector<unsigned char> ExpectedRgba()
{
    std::vector<unsigned char> rgba;
    for (int y = 0; y < g_frame.GetHeight(); ++y) {
        for (int x = 0; x < g_frame.GetWidth(); ++x) {
            int r, g, b;
            g_frame.GetPixelRGB(x, y, &r, &g, &b);
            rgba.insert(rgba.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                     static_cast<unsigned char>(b), 255});
        }
    }
    return rgba;
}

// The picture after drawing the stars where they stand and converting them, and the boxes that
// conversion gave.
const unsigned char* DrawAndConvert(int* count = nullptr)
{
    if (!kova_draw())
        return nullptr;
    int boxes = kova_convert();
    if (count)
        *count = boxes;
    return kova_picture();
}

TEST_F(KovaWeb, StillFrameIsTheNativeFrameAndItsPicture)
{
    // The golden frames of the native build, reached here by motion alone and drawn once.
    for (const GOLDEN_FRAME& still : GOLDEN_FRAMES) {
        SCOPED_TRACE(std::to_string(still.width) + " x " + std::to_string(still.height) +
                     " frame " + std::to_string(still.frame));
        ASSERT_EQ(kova_start(still.width, still.height, still.seed), KOVA_STARTED);
        kova_advance(still.frame - 1);
        const unsigned char* picture = DrawAndConvert();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(HashBlock(BlockOf(g_frame)), still.hash);
        std::vector<unsigned char> expected = ExpectedRgba();
        EXPECT_EQ(std::memcmp(picture, expected.data(), expected.size()), 0);
        // Drawn again without motion: the same picture, whatever the first drawing left.
        DrawAndConvert();
        EXPECT_EQ(HashBlock(BlockOf(g_frame)), still.hash);
    }
}

TEST_F(KovaWeb, StepsBetweenDrawingsMoveTheStars)
{
    ASSERT_EQ(kova_start(320, 240, 7), KOVA_STARTED);
    DrawAndConvert();
    uint64_t first = HashBlock(BlockOf(g_frame));
    kova_advance(1);
    DrawAndConvert();
    EXPECT_NE(HashBlock(BlockOf(g_frame)), first);
}

// A canvas that is given only the boxes of each conversion, as the page gives them: it holds the
// frame every time, although most conversions give it a part of the picture.
TEST_F(KovaWeb, CanvasGivenOnlyTheChangedBoxesHoldsEveryFrame)
{
    const int STEPS[] = {1, 1, 0, 5, 2, 40, 1, 300, 1, 2, 1};
    for (int size : {0, 1}) {
        int w = size ? 1920 : 801;
        int h = size ? 1080 : 451;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ASSERT_EQ(kova_start(w, h, 11), KOVA_STARTED);
        std::vector<unsigned char> canvas(static_cast<size_t>(w) * h * 4, 0);
        std::vector<unsigned char> covered(static_cast<size_t>(w) * h);
        long long partial = 0, whole = 0;
        for (size_t k = 0; k < sizeof STEPS / sizeof STEPS[0]; ++k) {
            SCOPED_TRACE(k);
            kova_advance(STEPS[k]);
            int count;
            const unsigned char* picture = DrawAndConvert(&count);
            const int32_t* boxes = kova_boxes();
            std::fill(covered.begin(), covered.end(), 0);
            long long area = 0;
            for (int b = 0; b < count; ++b) {
                int x = boxes[4 * b], y = boxes[4 * b + 1], bw = boxes[4 * b + 2],
                    bh = boxes[4 * b + 3];
                ASSERT_TRUE(x >= 0 && y >= 0 && bw > 0 && bh > 0 && x + bw <= w && y + bh <= h)
                    << x << ", " << y << ", " << bw << " x " << bh;
                for (int row = y; row < y + bh; ++row) {
                    size_t at = static_cast<size_t>(row) * w + x;
                    for (int i = 0; i < bw; ++i)
                        ASSERT_EQ(covered[at + i]++, 0) << "boxes overlap at " << x + i << ", "
                                                        << row;
                    std::memcpy(&canvas[at * 4], picture + at * 4, static_cast<size_t>(bw) * 4);
                }
                area += static_cast<long long>(bw) * bh;
            }
            std::vector<unsigned char> expected = ExpectedRgba();
            ASSERT_EQ(std::memcmp(canvas.data(), expected.data(), expected.size()), 0);
            (k == 0 ? whole : partial) += area;
            if (k == 0)
                EXPECT_EQ(area, static_cast<long long>(w) * h) << "the first picture is whole";
        }
        // On a large frame the stars light a small part of it: the later boxes hold much less
        // than the pictures.
        long long pictures = static_cast<long long>(w) * h * (sizeof STEPS / sizeof STEPS[0] - 1);
        if (size)
            EXPECT_LT(partial, pictures / 2);
    }
}

TEST_F(KovaWeb, AConversionTakesTheFrameLastDrawnAndOnlyOnce)
{
    ASSERT_EQ(kova_start(640, 360, 3), KOVA_STARTED);
    kova_advance(500);
    int count;
    DrawAndConvert(&count);
    EXPECT_EQ(kova_convert(), 0) << "nothing drawn since";
    // Two drawings with motion between them and no conversion: the tiles of the first are lost,
    // so the next conversion is of the whole picture.
    for (int k = 0; k < 2; ++k) {
        kova_advance(3);
        kova_draw();
    }
    ASSERT_EQ(kova_convert(), 1);
    const int32_t* box = kova_boxes();
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{0, 0, 640, 360}));
    std::vector<unsigned char> expected = ExpectedRgba();
    EXPECT_EQ(std::memcmp(kova_picture(), expected.data(), expected.size()), 0);
    // A drawing the effect stopped after has nothing left to convert.
    kova_draw();
    kova_stop();
    EXPECT_EQ(kova_convert(), 0);
}

TEST_F(KovaWeb, SizesBeyondTheLimitsOrTheHeapLeaveNothingRunning)
{
    const struct {
        int width;
        int height;
        int result;
    } cases[] = {
        {0, 10, KOVA_BAD_SIZE},      {10, 0, KOVA_BAD_SIZE},
        {-5, 10, KOVA_BAD_SIZE},     {32768, 10, KOVA_BAD_SIZE},
        {10, 40000, KOVA_BAD_SIZE},  {32767, 32767, KOVA_NO_MEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(kova_start(64, 48, 1), KOVA_STARTED);
        EXPECT_EQ(kova_start(c.width, c.height, 1), c.result);
        EXPECT_EQ(kova_draw(), 0);
        EXPECT_EQ(kova_convert(), 0);
        EXPECT_EQ(kova_picture(), nullptr);
        EXPECT_EQ(g_frame.GetBits(), nullptr);
        EXPECT_EQ(g_sprite.GetBits(), nullptr);
    }
    // The heap is whole again after the refusal.
    EXPECT_EQ(kova_start(1920, 1080, 1), KOVA_STARTED);
    EXPECT_NE(DrawAndConvert(), nullptr);
}

TEST(KovaWebQuery, ReadsTheFourOptionsAsKovaRenderDoes)
{
    ASSERT_EQ(kova_parse("--width=801\n--height=601\n--seed=0xDEADBEEF\n--frames=2500"), 1);
    const int32_t* parsed = kova_parsed();
    EXPECT_EQ(parsed[PARSED_WIDTH], 801);
    EXPECT_EQ(parsed[PARSED_HEIGHT], 601);
    EXPECT_EQ(parsed[PARSED_HAVE_SEED], 1);
    EXPECT_EQ(static_cast<uint32_t>(parsed[PARSED_SEED]), 0xDEADBEEFu);
    EXPECT_EQ(parsed[PARSED_FRAMES], 2500);

    ASSERT_EQ(kova_parse(""), 1);
    EXPECT_EQ(parsed[PARSED_WIDTH], 800);
    EXPECT_EQ(parsed[PARSED_HEIGHT], 600);
    EXPECT_EQ(parsed[PARSED_HAVE_SEED], 0);
    EXPECT_EQ(parsed[PARSED_FRAMES], 1);

    const struct {
        const char* args;
        const char* error;
    } bad[] = {
        {"--width=0", "--width must be a whole number from 1 to 32767, not '0'"},
        {"--height=32768", "--height must be a whole number from 1 to 32767, not '32768'"},
        {"--frames=1.5", "--frames must be a whole number from 1 to 2147483647, not '1.5'"},
        {"--seed=-1", "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '-1'"},
        {"--width=", "--width must be a whole number from 1 to 32767, not ''"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args);
        EXPECT_EQ(kova_parse(b.args), 0);
        EXPECT_STREQ(kova_error(), b.error);
    }
}

TEST(EffectAngles, EveryAngleOfTheEffectComesFromTheNativeTable)
{
    for (int s = 0; s < ANGLE_SCALES; ++s) {
        for (int draw = 0; draw < RANDOM_DRAWS; ++draw) {
            double angle = EffectAngle(s, draw);
            double sine, cosine;
            ASSERT_EQ(FindEffectAngle(angle, &sine, &cosine), 1) << "scale " << s << ", draw " << draw;
            ASSERT_EQ(EffectSin(angle), sine);
            ASSERT_EQ(EffectCos(angle), cosine);
        }
    }
    // Angles where this libm and the native one differ by a unit in the last place: a star's turn
    // of draw 2342 and a ray of draw 2002.
    double turn = DegToRad(UnitOfDraw(2342) * TURN_DEGREES);
    EXPECT_EQ(EffectSin(turn), 0x1.ea80b472a763fp-8);
    EXPECT_NE(std::sin(turn), 0x1.ea80b472a763fp-8);
    double ray = DegToRad(UnitOfDraw(2002) * RAY_DEGREES);
    EXPECT_EQ(EffectCos(ray), 0x1.dabc71c9e976dp-1);
    EXPECT_NE(std::cos(ray), 0x1.dabc71c9e976dp-1);
    double x, y;
    RotatePointByAngle(0, 0, 1, 0, turn, &x, &y);
    EXPECT_EQ(y, 0x1.ea80b472a763fp-8);
    // Any other angle is the libm's.
    double sine, cosine;
    EXPECT_EQ(FindEffectAngle(0.1234, &sine, &cosine), 0);
    EXPECT_EQ(EffectSin(0.1234), std::sin(0.1234));
    EXPECT_EQ(EffectCos(-1e300), std::cos(-1e300));
    EXPECT_EQ(FindEffectAngle(std::nan(""), &sine, &cosine), 0);
}

}  // namespace
