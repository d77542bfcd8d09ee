// The blocks of surfaces' rows: zero-filled, whole, and given back, on either side of the size from
// which Linux maps them on their own.
#include "surface/frame_block.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "surface/dib_image.h"

namespace {

const size_t HUGE_PAGE = FRAME_BLOCK_HUGE_PAGE;

TEST(FrameBlock, EverySizeIsZeroAndWritableToItsLastByte)
{
    const size_t sizes[] = {1, 4096, HUGE_PAGE - 1, HUGE_PAGE, HUGE_PAGE + 1, 3 * HUGE_PAGE + 12345};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        // Twice, so that a block given back and asked for again is zero too.
        for (int round = 0; round < 2; ++round) {
            unsigned char* block = AllocateFrameBlock(bytes);
            ASSERT_NE(block, nullptr);
            size_t nonzero = 0;
            for (size_t i = 0; i < bytes; ++i)
                nonzero += block[i] != 0;
            EXPECT_EQ(nonzero, 0u);
            for (size_t i = 0; i < bytes; i += 997)
                block[i] = 0xA5;
            block[bytes - 1] = 0x5A;
#if defined(__linux__)
            if (bytes >= HUGE_PAGE) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % HUGE_PAGE, 0u);
            }
#endif
            FreeFrameBlock(block, bytes);
        }
    }
}

TEST(FrameBlock, BeyondTheAddressSpaceIsRefused)
{
    EXPECT_EQ(AllocateFrameBlock(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocateFrameBlock(SIZE_MAX - HUGE_PAGE), nullptr);
    FreeFrameBlock(nullptr, 0);
    FreeFrameBlock(nullptr, SIZE_MAX);
}

// A frame of 3840 x 2160 lies in such a block: black at its corners, drawn on, and black again
// when made anew.
TEST(FrameBlock, LargeSurfaceIsBlackEachTimeItIsMade)
{
    CDibImage s;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(s.Create(3840, 2160, 24), 1);
        int r = 1, g = 1, b = 1;
        ASSERT_EQ(s.GetPixelRGB(3839, 0, &r, &g, &b), 1);
        EXPECT_EQ(r | g | b, 0);
        ASSERT_EQ(s.GetPixelRGB(0, 2159, &r, &g, &b), 1);
        EXPECT_EQ(r | g | b, 0);
        s.FillRect(0, 0, 3839, 2159, 9, 8, 7);
        ASSERT_EQ(s.GetPixelRGB(1920, 1080, &r, &g, &b), 1);
        EXPECT_EQ(r * 10000 + g * 100 + b, 90807);
    }
    s.Destroy();
    EXPECT_EQ(s.GetBits(), nullptr);
}

}  // namespace
