// Surfaces at the largest sizes the drawing area allows: they either fail cleanly in Create (a
// block the heap or the address space cannot give) or are addressable to their last byte, and the
// effect started at such a size draws into nothing and presents nothing, without faulting.
#include <gtest/gtest.h>

#include <cstdint>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "effect/platform.h"
#include "surface/dib_image.h"

namespace {

int g_presents = 0;
const unsigned char* g_presentedBits = nullptr;
DIB_HEADER g_presentedHeader;

void ExpectEmpty(CDibImage& s)
{
    EXPECT_EQ(s.GetBits(), nullptr);
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.GetLinePtr(0), nullptr);
    EXPECT_EQ(s.SetPixelRGB(0, 0, 1, 2, 3), 0);
    // Drawing on the empty surface must change nothing and touch nothing.
    s.FillRect(0, 0, 32766, 32766, 9, 9, 9);
    s.FillCircle(100, 100, 4000, 9, 9, 9);
    s.AddGradientLine(0, 0, 300, 200, 0x00FFFFFF, 0);
}

// Writes and reads back the four corners: the first and last byte of the block and the rows
// between them must be where the layout says, with offsets beyond 2^31 on 64-bit builds.
void ExpectCornersAddressable(CDibImage& s)
{
    int w = s.GetWidth(), h = s.GetHeight();
    ptrdiff_t topRow = static_cast<ptrdiff_t>(h - 1) * static_cast<ptrdiff_t>(s.m_lineBytes);
    EXPECT_EQ(s.GetLinePtr(0), s.GetBits() + topRow);
    EXPECT_EQ(s.GetLinePtr(h - 1), s.GetBits());
    const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int x = corners[i][0], y = corners[i][1];
        EXPECT_EQ(s.SetPixelRGB(x, y, 10 + i, 20 + i, 30 + i), 1);
        int r = -1, g = -1, b = -1;
        EXPECT_EQ(s.GetPixelRGB(x, y, &r, &g, &b), 1);
        EXPECT_EQ(r, 10 + i);
        EXPECT_EQ(g, 20 + i);
        EXPECT_EQ(b, 30 + i);
    }
    EXPECT_EQ(s.GetLinePtr(0)[3 * (w - 1) + 2], 11);
}

TEST(LargeSurface, LargestFrameFailsCleanlyOrIsAddressableToItsLastRow)
{
    // 32767 rows of 98,304 bytes, 3 GiB: beyond a 32-bit process, and on a 64-bit one the top
    // row starts 3.2 GB into the block.
    CDibImage s;
    if (s.Create(32767, 32767, 24)) {
        EXPECT_EQ(sizeof(void*), 8u) << "a 3 GiB block in a 32-bit address space";
        ExpectCornersAddressable(s);
    } else {
        ExpectEmpty(s);
    }
    s.Destroy();
    ExpectEmpty(s);
}

TEST(LargeSurface, BlockTheHeapCannotGiveFailsCleanly)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 64-bit heap may give a 2 GB block";
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a WebAssembly heap has its 2 GB to itself and may give the block";
#endif
    // 2,028,000,000 bytes: small enough to be asked of the heap, too large for a 32-bit process
    // that has its program, its DLLs and its heaps in the same 2 GB.
    CDibImage s;
    ASSERT_EQ(s.Create(64, 64, 24), 1);
    EXPECT_EQ(s.Create(26000, 26000, 24), 0);
    ExpectEmpty(s);
    // The failure leaves the heap as it was: a frame of a common size still comes.
    ASSERT_EQ(s.Create(1920, 1080, 24), 1);
    ExpectCornersAddressable(s);
}

TEST(LargeSurface, EffectAtTheLargestAreaPresentsNothing)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 64-bit build would clear a 3 GiB frame every frame";
    g_screenWidth = 32767;
    g_screenHeight = 32767;
    StartEffectSeeded(7);
    EXPECT_EQ(g_frame.GetBits(), nullptr);
    // The sprite (6553 x 6553, 128 MiB) may or may not be had; either way nothing shows.
    for (int frame = 0; frame < 2; ++frame) {
        g_presents = 0;
        g_presentedBits = reinterpret_cast<const unsigned char*>(&g_presents);
        RenderFrame(nullptr);
        EXPECT_EQ(g_presents, 1);
        EXPECT_EQ(g_presentedBits, nullptr);
        EXPECT_EQ(g_presentedHeader.biWidth, 32767);
        EXPECT_EQ(g_presentedHeader.biHeight, 32767);
    }
    StopEffect();
    EXPECT_EQ(g_frame.GetBits(), nullptr);
    EXPECT_EQ(g_sprite.GetBits(), nullptr);
    // Back at a common size the effect draws again.
    g_screenWidth = 640;
    g_screenHeight = 480;
    StartEffectSeeded(7);
    RenderFrame(nullptr);
    EXPECT_EQ(g_presentedBits, g_frame.GetBits());
    EXPECT_NE(g_presentedBits, nullptr);
    StopEffect();
}

}  // namespace

uint32_t PlatformMilliseconds()
{
    return 0;
}

void PlatformPresent(void*, const DIB_HEADER* header, const unsigned char* bits)
{
    ++g_presents;
    g_presentedHeader = *header;
    g_presentedBits = bits;
}
