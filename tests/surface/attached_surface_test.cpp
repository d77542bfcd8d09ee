#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "surface/dib_image.h"
#include "surface/texture_cache.h"
#include "surface/textured_quad.h"
#include "surface_test_util.h"

namespace {

const int WIDTH = 61;
const int HEIGHT = 43;
const int PADDING = 12;  // bytes after each row of the attached block, which must stay untouched
const unsigned char GUARD = 0xa5;

// A 24-bit surface and a 32-bit one attached to a block of its own with guarded rows.
struct SURFACE_PAIR {
    CDibImage own;
    CDibImage attached;
    std::vector<unsigned char> block;

    SURFACE_PAIR() : block(static_cast<size_t>(4 * WIDTH + PADDING) * HEIGHT, GUARD)
    {
        own.Create(WIDTH, HEIGHT, 24);
        attached.Attach(block.data(), WIDTH, HEIGHT, 4 * WIDTH + PADDING);
    }
};

// A source with texels of every kind: black, dim, bright enough to saturate.
void MakeSource(CDibImage* source)
{
    source->Create(37, 29, 24);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            if ((x * 7 + y * 3) % 5)
                source->SetPixelRGB(x, y, (x * 40) & 255, (y * 50) & 255, (x * y * 9) & 255);
}

typedef void (*DRAWING)(CDibImage* s, const CDibImage* source, CTextureCache* cache);

struct DRAWING_CASE {
    const char* name;
    DRAWING draw;
};

void Pixels(CDibImage* s, const CDibImage*, CTextureCache*)
{
    s->SetPixelRGB(3, 4, 10, 20, 30);
    s->AddPixelRGB(3, 4, 250, 5, 300);
    s->SetPixelRGB(-1, 4, 1, 2, 3);
}

void Runs(CDibImage* s, const CDibImage*, CTextureCache*)
{
    s->FillHLine(-5, 30, 2, 90, 90, 90);
    s->AddHLine(10, 70, 2, 200, 7, 100);
    s->AddGradientHLine(60, 0, 9, 0, 255, 30, 255, 0, 200);
}

void Rectangles(CDibImage* s, const CDibImage*, CTextureCache*)
{
    s->FillRect(0, 0, WIDTH - 1, HEIGHT - 1, 40, 40, 40);  // whole rows, back to back
    s->FillRect(5, 7, 50, 30, 1, 2, 3);
    s->FillRect(-10, 20, 200, 25, 0, 0, 0);
    s->FillCircle(30, 21, 15, 200, 100, 50);
    s->FillCircle(60, 0, 9, 0, 0, 0);
}

void Lines(CDibImage* s, const CDibImage*, CTextureCache*)
{
    s->AddLine(0, 0, 60, 42, 100, 150, 200);
    s->AddLine(60, 0, 0, 42, 200, 150, 100);
    s->AddGradientLine(5, 40, 55, 3, 0x00ff8040, 0x000080ff);
}

// Every way a quad is added: along its edges, upright enlarged and reduced by its runs, upright
// from a scaled copy, and a single span.
void Quads(CDibImage* s, const CDibImage* source, CTextureCache* cache)
{
    QUAD whole = {0, 0, 36, 0, 36, 28, 0, 28};
    QUAD turned = {30, -4, 66, 20, 30, 46, -3, 20};
    AddTexturedQuad(s, &turned, source, &whole, cache);
    QUAD enlarged = {-8, -6, 50, -6, 50, 40, -8, 40};
    AddTexturedQuad(s, &enlarged, source, &whole, cache);
    QUAD reduced = {20, 10, 40, 10, 40, 24, 20, 24};
    AddTexturedQuad(s, &reduced, source, &whole, cache);
    QUAD square = {35, 20, 55, 20, 55, 40, 35, 40};
    AddTexturedQuad(s, &square, source, &whole, cache);
    AddTexturedSpan(s, 2, 58, 41, source, 0, 3, 36, 25);
}

const DRAWING_CASE DRAWINGS[] = {
    {"Pixels", Pixels}, {"Runs", Runs}, {"Rectangles", Rectangles}, {"Lines", Lines},
    {"Quads", Quads},
};

class AttachedSurface : public ::testing::TestWithParam<DRAWING_CASE> {};

// The same drawing on both surfaces, with and without a texture cache made for each: the same
// channels everywhere, a fourth byte of 0 and the padding as it was.
TEST_P(AttachedSurface, DrawsTheChannelsOfA24BitSurface)
{
    CDibImage source;
    MakeSource(&source);
    for (int cached = 0; cached < 2; ++cached) {
        SURFACE_PAIR pair;
        ASSERT_TRUE(pair.attached.IsDrawable());
        CTextureCache ownCache, attachedCache;
        if (cached) {
            ASSERT_EQ(ownCache.Build(&source, WIDTH, 3), 1);
            ASSERT_EQ(attachedCache.Build(&source, WIDTH, 4), 1);
            ASSERT_GT(attachedCache.m_copySides, 20);
        }
        GetParam().draw(&pair.own, &source, cached ? &ownCache : nullptr);
        GetParam().draw(&pair.attached, &source, cached ? &attachedCache : nullptr);
        int lit = CountLit(pair.own);
        EXPECT_GT(lit, 0);
        for (int y = 0; y < HEIGHT; ++y) {
            ASSERT_EQ(RowColors(pair.attached, y), RowColors(pair.own, y)) << "row " << y;
            const unsigned char* row = pair.block.data() + static_cast<size_t>(y) *
                                                                (4 * WIDTH + PADDING);
            for (int x = 0; x < WIDTH; ++x)
                ASSERT_EQ(row[4 * x + 3], 0) << "column " << x << " row " << y;
            for (int k = 4 * WIDTH; k < 4 * WIDTH + PADDING; ++k)
                ASSERT_EQ(row[k], GUARD) << "padding of row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, AttachedSurface, ::testing::ValuesIn(DRAWINGS),
                         [](const ::testing::TestParamInfo<DRAWING_CASE>& info) {
                             return std::string(info.param.name);
                         });

// Rows are top-down in the block, the block is made black, and the caller keeps it.
TEST(AttachedSurfaceBlock, TopDownBlackAndLeftToItsOwner)
{
    std::vector<unsigned char> block(4 * 3 * 2, 0x77);
    {
        CDibImage s;
        ASSERT_EQ(s.Attach(block.data(), 3, 2, 12), 1);
        EXPECT_EQ(std::vector<unsigned char>(block.size(), 0), block);
        s.SetPixelRGB(1, 0, 10, 20, 30);
        EXPECT_EQ(s.GetLinePtr(0), block.data());
        EXPECT_EQ(s.GetLinePtr(1), block.data() + 12);
        EXPECT_EQ(block[4], 30);
        EXPECT_EQ(block[5], 20);
        EXPECT_EQ(block[6], 10);
        EXPECT_EQ(block[7], 0);
        s.Destroy();
        EXPECT_FALSE(s.IsDrawable());
        EXPECT_EQ(s.GetBits(), nullptr);
        ASSERT_EQ(s.Attach(block.data(), 3, 2, 12), 1);
    }
    // The surface went out of scope attached: the block is still the vector's to free.
    EXPECT_EQ(block[4], 0);
}

TEST(AttachedSurfaceBlock, RefusesWhatCannotHoldTheRows)
{
    std::vector<unsigned char> block(64);
    CDibImage s;
    EXPECT_EQ(s.Attach(nullptr, 3, 2, 12), 0);
    EXPECT_EQ(s.Attach(block.data(), 4, 2, 15), 0);
    EXPECT_EQ(s.Attach(block.data(), 0, 2, 12), 0);
    EXPECT_EQ(s.Attach(block.data(), 3, 0, 12), 0);
    EXPECT_FALSE(s.IsDrawable());
    s.FillRect(0, 0, 2, 1, 255, 255, 255);
    EXPECT_EQ(std::vector<unsigned char>(64, 0), block);
}

}  // namespace
