/*
 * Writes small images to the temporary directory as BMP, PNG and Y4M, then reads the files back
 * and checks them against the pixels they came from. BMP and Y4M are checked byte by byte at fixed
 * offsets, PNG by decoding it with libpng when that is built in. The 3 x 2 picture differs in
 * every pixel, so swapped channels, rows or columns show up. The Y4M test takes its expected
 * chroma from RgbToYuv601, which has a table test of its own.
 */
#include "tools/kova-render/image_io.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/surface/surface_test_util.h"

#ifdef KOVA_HAVE_PNG
#include <png.h>
#endif

namespace {

// The prefix joins the first part of the name, so "no_such_folder/x.bmp" points into a directory
// that no test creates.
std::string TempPath(const char* name)
{
    return ::testing::TempDir() + "kova_image_io_" + name;
}

// A file that cannot be opened gives an empty vector, so callers assert the size before indexing.
// Binary mode keeps newline bytes untranslated.
std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

// The top byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
// overflow an int. The caller must ensure that at + 3 is inside b.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(SmallPicture, BmpIsHeadersThenTheBlock)
{
    std::string path = TempPath("small.bmp");
    ASSERT_EQ(WriteBmp(path.c_str(), BlockOf(m_image)), 1);
    std::vector<unsigned char> file = ReadFile(path);
    // 14 bytes of file header and 40 of info header, then two rows of 9 bytes, each padded to 12.
    ASSERT_EQ(file.size(), 54u + 24u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 78u);  // file size
    EXPECT_EQ(Le32(file, 10), 54u);  // pixel offset
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 3u);
    EXPECT_EQ(Le32(file, 22), 2u);   // positive height: bottom-up
    EXPECT_EQ(file[26] | file[27] << 8, 1);
    EXPECT_EQ(file[28] | file[29] << 8, 24);
    EXPECT_EQ(Le32(file, 30), 0u);   // BI_RGB
    EXPECT_EQ(Le32(file, 34), 24u);
    EXPECT_EQ(0, memcmp(file.data() + 54, m_image.GetBits(), 24));
    // The first stored row is the bottom one: pixel (0, 1) is blue 7, green 12, red 1.
    EXPECT_EQ(file[54], 7);
    EXPECT_EQ(file[55], 12);
    EXPECT_EQ(file[56], 1);
    remove(path.c_str());
}

TEST_F(SmallPicture, UnwritablePathFails)
{
    std::string path = TempPath("no_such_folder/x.bmp");
    EXPECT_EQ(WriteBmp(path.c_str(), BlockOf(m_image)), 0);
    EXPECT_EQ(WriteImage(path.c_str(), IMAGE_BMP, BlockOf(m_image)), 0);
    CDibImage empty;
    EXPECT_EQ(WriteBmp(TempPath("empty.bmp").c_str(), BlockOf(empty)), 0);
}

// Only a dot after the last '/' or '\\' starts an extension, the last such dot counts, and case is
// ignored.
TEST(ImageFormat, FromExtension)
{
    struct CASE {
        const char* path;
        IMAGE_FORMAT format;
    } cases[] = {
        {"a.bmp", IMAGE_BMP}, {"A.BMP", IMAGE_BMP}, {"dir.x/a.png", IMAGE_PNG}, {"a.PnG", IMAGE_PNG},
        {"a.bmp.gz", IMAGE_UNKNOWN}, {"bmp", IMAGE_UNKNOWN}, {"dir.bmp/a", IMAGE_UNKNOWN},
        {"dir.bmp\\a", IMAGE_UNKNOWN}, {"a.", IMAGE_UNKNOWN}, {"", IMAGE_UNKNOWN},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ImageFormatOf(c.path), c.format);
    }
    EXPECT_EQ(CanWriteFormat(IMAGE_BMP), 1);
    EXPECT_EQ(CanWriteFormat(IMAGE_UNKNOWN), 0);
}

#ifdef KOVA_HAVE_PNG

TEST_F(SmallPicture, PngHoldsTheSamePixels)
{
    std::string path = TempPath("small.png");
    ASSERT_EQ(WritePng(path.c_str(), BlockOf(m_image)), 1);
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 3 * 2 * 3 = 18 bytes.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const unsigned char* p = &rgb[(y * 3 + x) * 3];  // top row first
            EXPECT_EQ(p[0], 10 * x + 1);
            EXPECT_EQ(p[1], 10 * y + 2);
            EXPECT_EQ(p[2], 7);
        }
    }
    remove(path.c_str());
    EXPECT_EQ(WritePng(TempPath("no_such_folder/x.png").c_str(), BlockOf(m_image)), 0);
}

#endif

// Luma runs from 16 for black to 235 for white. Greys keep both chroma values at 128, and pure red
// and blue push theirs to 240.
TEST(Yuv601, StudioRange)
{
    struct CASE {
        int r, g, b;
        int y, u, v;
    } cases[] = {
        {0, 0, 0, 16, 128, 128},
        {255, 255, 255, 235, 128, 128},
        {255, 0, 0, 82, 90, 240},
        {0, 0, 255, 41, 240, 110},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        int y, u, v;
        RgbToYuv601(c.r, c.g, c.b, &y, &u, &v);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

TEST_F(SmallPicture, Y4mStreamOfPlanarFrames)
{
    std::string path = TempPath("small.y4m");
    {
        CY4mWriter stream;
        ASSERT_EQ(stream.Open(path.c_str(), 3, 2, 25), 1);
        ASSERT_EQ(stream.WriteFrame(BlockOf(m_image)), 1);
        m_image.SetPixelRGB(0, 0, 255, 255, 255);
        ASSERT_EQ(stream.WriteFrame(BlockOf(m_image)), 1);
        CDibImage other;
        ASSERT_EQ(other.Create(4, 2, 24), 1);
        // The refused frame must also leave no bytes behind: the size check below allows for
        // exactly two frames.
        EXPECT_EQ(stream.WriteFrame(BlockOf(other)), 0) << "a frame of another size";
        EXPECT_EQ(stream.Close(), 1);
    }
    std::vector<unsigned char> file = ReadFile(path);
    const std::string header = "YUV4MPEG2 W3 H2 F25:1 Ip A1:1 C444\n";
    // "FRAME\n" is 6 bytes, and C444 stores three full-size planes of 3 x 2 bytes.
    const size_t frameBytes = 6 + 3 * 6;
    ASSERT_EQ(file.size(), header.size() + 2 * frameBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    size_t second = header.size() + frameBytes;
    EXPECT_EQ(std::string(file.begin() + second, file.begin() + second + 6), "FRAME\n");
    // Y plane, top-left pixel first: white in the second frame.
    EXPECT_EQ(file[second + 6], 235);
    int y, u, v;
    RgbToYuv601(21, 12, 7, &y, &u, &v);  // pixel (2, 1), the last of each plane
    // The planes start at 0, 6 and 12 after the frame marker, so their last bytes are at 5, 11 and
    // 17.
    EXPECT_EQ(file[second + 6 + 5], y);
    EXPECT_EQ(file[second + 6 + 11], u);
    EXPECT_EQ(file[second + 6 + 17], v);
    remove(path.c_str());

    CY4mWriter nowhere;
    EXPECT_EQ(nowhere.Open(TempPath("no_such_folder/x.y4m").c_str(), 3, 2, 25), 0);
}

}  // namespace
