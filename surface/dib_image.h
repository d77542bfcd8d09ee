// Raster surfaces in memory and the drawing operations on them.
//
// A 24-bit surface is laid out exactly like the pixel bits of a bottom-up BI_RGB device-independent
// bitmap: rows padded to whole 32-bit words, the bottom row first, each pixel blue, green, red. The
// block can therefore go to the display without conversion. Operations address rows from the top
// (row 0 = top row), take colours as red, green, blue ints, clip silently, and do nothing on an
// empty surface or one of another depth. Adding operations saturate at 255 per channel.
//
// A surface may instead be attached to a block that its caller owns (Attach): 32 bits a pixel,
// blue, green, red and a fourth byte that stays 0, rows top-down. That is the layout of a window's
// image on most X servers, so a frame drawn there goes to the screen without conversion; every
// operation draws on it exactly as on a 24-bit surface.
#ifndef KOVA_SURFACE_DIB_IMAGE_H
#define KOVA_SURFACE_DIB_IMAGE_H

#include <cstddef>
#include <cstdint>

// Owns one zero-filled block of rows of bytes (see surface/frame_block.h).
class CBitPlane {
public:
    CBitPlane();
    ~CBitPlane();
    CBitPlane(const CBitPlane&) = delete;
    CBitPlane& operator=(const CBitPlane&) = delete;

    int CreatePlane(int bitWidth, int rows);
    void DestroyPlane();
    unsigned char* GetBits() { return m_bits; }
    const unsigned char* GetBits() const { return m_bits; }

    // The first three describe the block only while m_bits is not null.
    int m_bitWidth;
    int m_rows;
    int m_bytesPerRow;
    unsigned char* m_bits;

private:
    size_t m_blockBytes;  // what was allocated for m_bits, to give it back
};

class CDibImage : public CBitPlane {
public:
    CDibImage();
    ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    int Create(int width, int height, int bitsPerPixel);
    // The 32-bit surface described above over `bits`, rows `lineBytes` apart (4 * width or more),
    // made black; the block is the caller's and outlives the surface. 1, or 0 for a null block, a
    // side below 1 or rows too short; the surface is then empty.
    int Attach(unsigned char* bits, int width, int height, int lineBytes);
    void Destroy();
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    unsigned char* GetLinePtr(int y)
    {
        return y < 0 || y >= m_height || !m_bits ? nullptr : Row(y);
    }
    const unsigned char* GetLinePtr(int y) const
    {
        return y < 0 || y >= m_height || !m_bits ? nullptr : Row(y);
    }

    int GetPixelRGB(int x, int y, int* r, int* g, int* b) const;
    int SetPixelRGB(int x, int y, int r, int g, int b);
    int AddPixelRGB(int x, int y, int r, int g, int b);

    void FillHLine(int x0, int x1, int y, int r, int g, int b);
    void AddHLine(int x0, int x1, int y, int r, int g, int b);
    void AddGradientHLine(int x0, int x1, int y, int r0, int g0, int b0, int r1, int g1, int b1);
    void FillRect(int x0, int y0, int x1, int y1, int r, int g, int b);
    void FillCircle(int cx, int cy, int radius, int r, int g, int b);

    // color0 and color1 are packed colours 0x00BBGGRR (see SplitColor).
    void AddLine(int x0, int y0, int x1, int y1, int r, int g, int b);
    void AddGradientLine(int x0, int y0, int x1, int y1, uint32_t color0, uint32_t color1);

    // Whether the drawing operations draw on this surface: 24 bits, or attached, with pixels.
    int IsDrawable() const { return m_bits && (m_bitsPerPixel == 24 || IsAttached()); }
    // Bytes a pixel of such a surface: 3, or 4 attached.
    int PixelBytes() const { return m_bitsPerPixel / 8; }
    // From a row's first byte to that of the row below it: the row order, for loops that walk
    // rows without asking for each.
    ptrdiff_t RowStep() const { return IsAttached() ? m_lineBytes : -static_cast<ptrdiff_t>(m_lineBytes); }

    int m_bitsPerPixel;
    int m_lineBytes;
    int m_width;
    int m_height;

private:
    // Create takes no depth of 32: only Attach makes such a surface.
    int IsAttached() const { return m_bitsPerPixel == 32; }
    // First byte of row y, which the caller has checked; the one place that knows the row order.
    // Bottom-up: the bottom row comes first in the block; an attached surface is top-down.
    unsigned char* Row(int y) const
    {
        int stored = IsAttached() ? y : m_height - 1 - y;
        return m_bits + static_cast<ptrdiff_t>(stored) * m_lineBytes;
    }
    // The lowest address of rows top..bottom, which lie back to back when rows have no padding.
    unsigned char* FirstOfRows(int top, int bottom) const { return Row(IsAttached() ? top : bottom); }
    // Clips the run lo..hi of row y to the surface; 0 when nothing of it is left. Wide arguments,
    // so the disc's runs (centre plus or minus radius) never leave the range of the arithmetic.
    int ClipRun(int64_t x0, int64_t x1, int64_t y, int* lo, int* hi) const;
    void FillRun(int64_t x0, int64_t x1, int64_t y, int r, int g, int b);
};

// Hands out the pixels of a segment one at a time, start point first, end point last, with
// additions and comparisons only. The differences are 64-bit so that any two int points can be
// walked.
class CLineStepper {
public:
    CLineStepper(int x0, int y0, int x1, int y1);
    int GetNextPoint(int* x, int* y);

    int m_yMajor;
    int64_t m_count;
    int64_t m_total;
    int m_x;
    int m_y;
    int m_x0;
    int m_y0;
    int m_x1;
    int m_y1;
    int m_stepX;
    int m_stepY;
    int64_t m_absDx;
    int64_t m_absDy;
    int64_t m_error;
};

// All four edges belong to the rectangle.
struct PIXEL_RECT {
    int left;
    int top;
    int right;
    int bottom;
};

int Sign(int value);
int PointInRect(int x, int y, const PIXEL_RECT* rect);
void SwapInts(int* a, int* b);
// Packed colour 0x00BBGGRR: red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are ignored.
void SplitColor(uint32_t color, int* r, int* g, int* b);

#endif
