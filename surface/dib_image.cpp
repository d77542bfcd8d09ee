// Surface storage and single-pixel access.
#include "surface/dib_image.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "surface/frame_block.h"
#include "surface/pixel_math.h"

CBitPlane::CBitPlane()
    : m_bitWidth(0), m_rows(0), m_bytesPerRow(0), m_bits(nullptr), m_blockBytes(0)
{
}

CBitPlane::~CBitPlane()
{
    DestroyPlane();
}

int CBitPlane::CreatePlane(int bitWidth, int rows)
{
    if (bitWidth < 1 || rows < 1)
        return 0;
    DestroyPlane();
    m_bitWidth = bitWidth;
    m_bytesPerRow = static_cast<int>((static_cast<int64_t>(bitWidth) + 7) / 8);
    m_rows = rows;
    // Both factors are below 2^31, so the 64-bit product is exact. A block larger than a pointer
    // difference can span could not be addressed row by row, so it is refused like a full heap.
    uint64_t size = static_cast<uint64_t>(rows) * static_cast<uint64_t>(m_bytesPerRow);
    if (size > static_cast<uint64_t>(PTRDIFF_MAX))
        return 0;
    m_blockBytes = static_cast<size_t>(size);
    m_bits = AllocateFrameBlock(m_blockBytes);
    return m_bits != nullptr;
}

void CBitPlane::DestroyPlane()
{
    FreeFrameBlock(m_bits, m_blockBytes);
    m_bits = nullptr;
    m_blockBytes = 0;
}

CDibImage::CDibImage() : m_bitsPerPixel(0), m_lineBytes(0), m_width(0), m_height(0) {}

CDibImage::~CDibImage()
{
    Destroy();
}

static int IsAcceptedDepth(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: case 3: case 4: case 8: case 16: case 24: case 48:
        return 1;
    default:
        return 0;
    }
}

int CDibImage::Create(int width, int height, int bitsPerPixel)
{
    if (!IsAcceptedDepth(bitsPerPixel))
        return 0;
    // 64-bit so that no width overflows the row size; depth 3 keeps three planes of depth-1 rows.
    int64_t words = bitsPerPixel == 3 ? 3 * ((static_cast<int64_t>(width) + 31) / 32)
                                      : (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32;
    Destroy();
    // The row size in bits has to fit the plane's int fields; a row of no words is refused as the
    // plane would refuse it.
    if (words < 1 || words > INT_MAX / 32)
        return 0;
    if (!CreatePlane(static_cast<int>(32 * words), height))
        return 0;
    m_bitsPerPixel = bitsPerPixel;
    m_lineBytes = static_cast<int>(4 * words);
    m_width = width;
    m_height = height;
    return 1;
}

int CDibImage::Attach(unsigned char* bits, int width, int height, int lineBytes)
{
    Destroy();
    if (!bits || width < 1 || height < 1 || lineBytes / 4 < width)
        return 0;
    m_bits = bits;
    m_bitWidth = 32 * (lineBytes / 4);
    m_bytesPerRow = lineBytes;
    m_rows = height;
    m_bitsPerPixel = 32;
    m_lineBytes = lineBytes;
    m_width = width;
    m_height = height;
    for (int y = 0; y < height; ++y)
        std::memset(Row(y), 0, 4 * static_cast<size_t>(width));
    return 1;
}

void CDibImage::Destroy()
{
    // The block of an attached surface is its caller's to free.
    if (IsAttached())
        m_bits = nullptr;
    DestroyPlane();
    m_bitsPerPixel = 0;
    m_lineBytes = 0;
    m_width = 0;
    m_height = 0;
}

int CDibImage::GetPixelRGB(int x, int y, int* r, int* g, int* b) const
{
    if (!IsDrawable())
        return 0;
    *r = 0;
    *g = 0;
    *b = 0;
    if (y < 0 || y > m_height - 1 || x < 0 || x > m_width - 1)
        return 0;
    const unsigned char* p = Row(y) + PixelBytes() * static_cast<ptrdiff_t>(x);
    *b = p[0];
    *g = p[1];
    *r = p[2];
    return 1;
}

int CDibImage::SetPixelRGB(int x, int y, int r, int g, int b)
{
    if (!IsDrawable())
        return 0;
    if (y < 0 || y > m_height - 1 || x < 0 || x > m_width - 1)
        return 0;
    unsigned char* p = Row(y) + PixelBytes() * static_cast<ptrdiff_t>(x);
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    return 1;
}

int CDibImage::AddPixelRGB(int x, int y, int r, int g, int b)
{
    if (!IsDrawable())
        return 0;
    if (y < 0 || y > m_height - 1 || x < 0 || x > m_width - 1)
        return 0;
    unsigned char* p = Row(y) + PixelBytes() * static_cast<ptrdiff_t>(x);
    p[0] = AddSaturated(p[0], b);
    p[1] = AddSaturated(p[1], g);
    p[2] = AddSaturated(p[2], r);
    return 1;
}
