// The frame's pixels in the layout of a display's image (an X TrueColor visual, a Wayland buffer):
// 16, 24 or 32 bits per pixel, any channel masks, either byte order, opaque where the visual has
// alpha. Kept free of any display's headers, so that both front ends use it and it is tested on its
// own.
#ifndef KOVA_POSIX_PIXEL_FORMAT_H
#define KOVA_POSIX_PIXEL_FORMAT_H

#include <cstdint>

struct PIXEL_FORMAT {
    int bitsPerPixel;  // 16, 24 or 32
    int msbFirst;      // the image's byte order: 1 for most significant byte first
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    // The visual's depth. Its bits outside the three masks (the alpha of an ARGB visual) are
    // written as ones, so that a compositor shows the pixel opaque; bits above it stay 0.
    int depth;
};

class CPixelConverter {
public:
    CPixelConverter();

    // Returns 1, or 0 for a layout it cannot write (other sizes, masks that are not one run of
    // bits each, overlap or do not fit the depth, a depth beyond the pixel).
    int Setup(const PIXEL_FORMAT& format);

    // Writes `count` pixels of a row of the frame (blue, green, red bytes) to `out`. Each channel
    // keeps its top bits when its mask is narrower than 8 bits and repeats them below when wider.
    void ConvertRow(const unsigned char* bgr, int count, unsigned char* out) const;

    int BytesPerPixel() const { return m_bytes; }
    // Whether the layout is that of a 32-bit attached frame (blue, green, red, 0 in memory, and no
    // alpha to set), which then needs no conversion at all.
    int IsFrameLayout() const { return m_kind == KIND_XRGB_LE; }

    // With 0, rows are converted by the plain code alone, the reference the vector code must
    // match byte for byte; with 1 (the default) by vector code where the processor has it.
    void AllowVectorCode(int allow) { m_allowVector = allow; }
    // Whether ConvertRow uses vector code for the layout set up.
    int UsesVectorCode() const { return m_allowVector && m_vector; }
    // Whether this processor runs the vector code (SSSE3).
    static int HaveVectorCode();

private:
    enum { KIND_GENERIC, KIND_XRGB_LE, KIND_16_NATIVE };

    void SetupVector(const PIXEL_FORMAT& format, int native);
    // Pixels at the start of the row done by vector code; the rest is left to the plain code.
    int ConvertVector(const unsigned char* bgr, int count, unsigned char* out) const;
    void ConvertPlain(const unsigned char* bgr, int count, unsigned char* out) const;

    uint32_t m_red[256];
    uint32_t m_green[256];
    uint32_t m_blue[256];
    int m_bytes;
    int m_msbFirst;
    int m_kind;
    int m_allowVector;
    int m_vector;              // 0, or the bytes per pixel the vector code writes
    unsigned char m_shuffle[16];  // 32 bits: the source byte of each output byte, 0x80 for 0
    unsigned char m_ones[16];     // 32 bits: four pixels' bits outside the masks, as stored
    uint16_t m_ones16;            // 16 bits: a pixel's bits outside the masks
    int m_shift[3][2];         // 16 bits: blue, green, red cut right by [0], then moved left by [1]
    unsigned char m_lanes[3][2][16];  // 16 bits: the shuffles that take each channel to 16 bits
};

#endif
