#include "posix/pixel_format.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FORMAT_CASE {
    const char* name;
    PIXEL_FORMAT format;
};

// Every TrueColor layout servers use for 15, 16, 24 and 32 bits per pixel, in both byte orders,
// with blue high as well as red high, and a 30-bit one whose channels are wider than a byte; and
// the same with alpha (a depth beyond the channels), as compositors offer them.
const FORMAT_CASE FORMATS[] = {
    {"Rgb565Lsb", {16, 0, 0xf800, 0x07e0, 0x001f, 16}},
    {"Rgb565Msb", {16, 1, 0xf800, 0x07e0, 0x001f, 16}},
    {"Rgb555Lsb", {16, 0, 0x7c00, 0x03e0, 0x001f, 15}},
    {"Bgr555Msb", {16, 1, 0x001f, 0x03e0, 0x7c00, 15}},
    {"Rgb888Packed24Lsb", {24, 0, 0xff0000, 0x00ff00, 0x0000ff, 24}},
    {"Rgb888Packed24Msb", {24, 1, 0xff0000, 0x00ff00, 0x0000ff, 24}},
    {"Bgr888Packed24Lsb", {24, 0, 0x0000ff, 0x00ff00, 0xff0000, 24}},
    {"Xrgb8888Lsb", {32, 0, 0xff0000, 0x00ff00, 0x0000ff, 24}},
    {"Xrgb8888Msb", {32, 1, 0xff0000, 0x00ff00, 0x0000ff, 24}},
    {"Xbgr8888Lsb", {32, 0, 0x0000ff, 0x00ff00, 0xff0000, 24}},
    {"Xrgb2101010Lsb", {32, 0, 0x3ff00000, 0x000ffc00, 0x000003ff, 30}},
    {"Argb1555Lsb", {16, 0, 0x7c00, 0x03e0, 0x001f, 16}},
    {"Argb1555Msb", {16, 1, 0x7c00, 0x03e0, 0x001f, 16}},
    {"Argb8888Lsb", {32, 0, 0xff0000, 0x00ff00, 0x0000ff, 32}},
    {"Argb8888Msb", {32, 1, 0xff0000, 0x00ff00, 0x0000ff, 32}},
    {"Abgr8888Lsb", {32, 0, 0x0000ff, 0x00ff00, 0xff0000, 32}},
    {"Rgba8888Lsb", {32, 0, 0xff000000, 0x00ff0000, 0x0000ff00, 32}},
    {"Rgba8888Msb", {32, 1, 0xff000000, 0x00ff0000, 0x0000ff00, 32}},
    {"Argb2101010Lsb", {32, 0, 0x3ff00000, 0x000ffc00, 0x000003ff, 32}},
};

class PixelFormat : public ::testing::TestWithParam<FORMAT_CASE> {};

// Reads back channel `mask` of `pixel` and widens it to 8 bits the plain way, for comparison.
uint32_t Field(uint32_t pixel, uint32_t mask, int* width)
{
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    *width = 0;
    while (*width + shift < 32 && (mask >> (shift + *width) & 1))
        ++*width;
    return (pixel & mask) >> shift;
}

uint32_t Expected(uint32_t value, int width)
{
    if (width <= 8)
        return value >> (8 - width);
    // Wider channels: the 8 bits repeated from the top down, cut at the width.
    uint64_t repeated = 0;
    for (int bit = 0; bit < width; ++bit)
        repeated |= static_cast<uint64_t>(value >> (7 - bit % 8) & 1) << (width - 1 - bit);
    return static_cast<uint32_t>(repeated);
}

// All 256 values of each channel, with the other two set to values that would show a leak.
TEST_P(PixelFormat, EveryChannelValueLandsExactlyInItsMask)
{
    const PIXEL_FORMAT& f = GetParam().format;
    CPixelConverter converter;
    ASSERT_EQ(converter.Setup(f), 1);
    int bytes = f.bitsPerPixel / 8;
    ASSERT_EQ(converter.BytesPerPixel(), bytes);
    std::vector<unsigned char> bgr, out;
    for (int v = 0; v < 256; ++v) {
        const unsigned char pixels[3][3] = {{static_cast<unsigned char>(v), 0x5a, 0xa5},
                                            {0xa5, static_cast<unsigned char>(v), 0x5a},
                                            {0x5a, 0xa5, static_cast<unsigned char>(v)}};
        for (const auto& p : pixels)
            bgr.insert(bgr.end(), p, p + 3);
    }
    int count = static_cast<int>(bgr.size() / 3);
    // A guard byte after the row must stay untouched.
    out.assign(static_cast<size_t>(count) * bytes + 1, 0xcc);
    // In runs of every length from 1 up, so that each run ends in another place of the four
    // pixels that fast paths take at a time.
    for (int start = 0, run = 1; start < count; start += run, ++run) {
        int n = run < count - start ? run : count - start;
        converter.ConvertRow(&bgr[static_cast<size_t>(3) * start], n,
                             &out[static_cast<size_t>(start) * bytes]);
    }
    EXPECT_EQ(out.back(), 0xcc);
    for (int i = 0; i < count; ++i) {
        uint32_t pixel = 0;
        for (int b = 0; b < bytes; ++b) {
            int shift = f.msbFirst ? 8 * (bytes - 1 - b) : 8 * b;
            pixel |= static_cast<uint32_t>(out[static_cast<size_t>(i) * bytes + b]) << shift;
        }
        const unsigned char* in = &bgr[static_cast<size_t>(3) * i];
        int width = 0;
        SCOPED_TRACE(i);
        uint32_t r = Field(pixel, f.redMask, &width);
        ASSERT_EQ(r, Expected(in[2], width));
        uint32_t g = Field(pixel, f.greenMask, &width);
        ASSERT_EQ(g, Expected(in[1], width));
        uint32_t b = Field(pixel, f.blueMask, &width);
        ASSERT_EQ(b, Expected(in[0], width));
        // Bits of the depth outside the masks are ones (opaque alpha), bits above it 0.
        uint32_t depthBits = static_cast<uint32_t>((uint64_t(1) << f.depth) - 1);
        ASSERT_EQ(pixel & ~(f.redMask | f.greenMask | f.blueMask),
                  depthBits & ~(f.redMask | f.greenMask | f.blueMask))
            << "bits outside the masks";
    }
}

// The vector code writes the very bytes of the plain code: rows of every length up to a few of
// its blocks, from every alignment, with noise around them that must stay as it was.
TEST_P(PixelFormat, VectorCodeMatchesThePlainCode)
{
    const PIXEL_FORMAT& f = GetParam().format;
    CPixelConverter fast, plain;
    ASSERT_EQ(fast.Setup(f), 1);
    ASSERT_EQ(plain.Setup(f), 1);
    plain.AllowVectorCode(0);
    ASSERT_EQ(plain.UsesVectorCode(), 0);
    // The layouts the vector code is for: 32 bits with whole-byte channels, 16 bits in the
    // machine's own byte order (little-endian here).
    auto wholeByte = [](uint32_t m) { return m == 0xff || m == 0xff00 || m == 0xff0000 ||
                                             m == 0xff000000; };
    int byteChannels = f.bitsPerPixel == 32 && wholeByte(f.redMask) && wholeByte(f.greenMask) &&
                       wholeByte(f.blueMask);
    int vectorLayout = byteChannels || (f.bitsPerPixel == 16 && !f.msbFirst);
    if (CPixelConverter::HaveVectorCode())
        ASSERT_EQ(fast.UsesVectorCode(), vectorLayout);
    else
        ASSERT_EQ(fast.UsesVectorCode(), 0);
    int bytes = f.bitsPerPixel / 8;
    uint32_t seed = 12345;
    std::vector<unsigned char> bgr(3 * 80 + 16);
    for (unsigned char& c : bgr) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<unsigned char>(seed >> 24);
    }
    for (int start = 0; start < 16; ++start) {
        for (int count = 0; count <= 64; ++count) {
            std::vector<unsigned char> a(static_cast<size_t>(bytes) * 80, 0x3c), b = a;
            fast.ConvertRow(&bgr[static_cast<size_t>(3) * start], count, &a[start]);
            plain.ConvertRow(&bgr[static_cast<size_t>(3) * start], count, &b[start]);
            ASSERT_EQ(a, b) << "from " << start << ", " << count << " pixels";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PixelFormat, ::testing::ValuesIn(FORMATS),
                         [](const ::testing::TestParamInfo<FORMAT_CASE>& info) {
                             return std::string(info.param.name);
                         });

// Only the layout of an attached frame, and only without alpha, is drawn in without converting:
// an attached frame's fourth byte is 0.
TEST(PixelFormatFrameLayout, OnlyWithoutAlpha)
{
    CPixelConverter converter;
    ASSERT_EQ(converter.Setup({32, 0, 0xff0000, 0x00ff00, 0x0000ff, 24}), 1);
    EXPECT_EQ(converter.IsFrameLayout(), 1);
    ASSERT_EQ(converter.Setup({32, 0, 0xff0000, 0x00ff00, 0x0000ff, 32}), 1);
    EXPECT_EQ(converter.IsFrameLayout(), 0);
}

// Layouts the converter cannot write are refused rather than written wrongly.
TEST(PixelFormatRefused, OtherSizesAndBrokenMasks)
{
    const PIXEL_FORMAT refused[] = {
        {8, 0, 0xe0, 0x1c, 0x03, 8},                // 8 bits per pixel
        {15, 0, 0x7c00, 0x03e0, 0x001f, 15},        // no server stores 15 bits as such
        {16, 0, 0xf800, 0x0fe0, 0x001f, 16},        // overlapping masks
        {16, 0, 0x1f0000, 0x07e0, 0x001f, 16},      // a mask beyond the pixel
        {32, 0, 0xff00ff, 0x00ff00, 0x000000, 24},  // a mask of two runs, and an empty one
        {32, 0, 0xf0f000, 0x000f00, 0x0000ff, 24},  // a mask of two runs
        {32, 0, 0xff000000, 0x00ff00, 0x0000ff, 24},  // a mask beyond the depth
        {16, 0, 0xf800, 0x07e0, 0x001f, 24},        // a depth beyond the pixel
        {32, 0, 0xff0000, 0x00ff00, 0x0000ff, 0},   // no depth
    };
    for (const PIXEL_FORMAT& f : refused) {
        CPixelConverter converter;
        EXPECT_EQ(converter.Setup(f), 0) << f.bitsPerPixel << " " << std::hex << f.redMask;
    }
}

}  // namespace
