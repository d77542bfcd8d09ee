#include "x11/pixel_format.h"

#include <cstring>

namespace {

// The lowest set bit and the width of a mask that is one run of bits; 0 for any other.
int MaskRun(uint32_t mask, int* shift, int* width)
{
    if (mask == 0)
        return 0;
    int s = 0;
    while (!(mask >> s & 1))
        ++s;
    uint32_t run = mask >> s;
    if (run & (run + 1))
        return 0;
    int w = 0;
    while (run >> w & 1)
        ++w;
    *shift = s;
    *width = w;
    return 1;
}

// A channel value of 8 bits at the given width: cut to its top bits, or widened by repeating them.
uint32_t Scale(uint32_t value, int width)
{
    if (width <= 8)
        return value >> (8 - width);
    uint32_t out = 0;
    for (int filled = 0; filled < width; filled += 8)
        out = out << 8 | value;
    return out >> (8 * ((width + 7) / 8) - width);
}

int FillTable(uint32_t mask, uint32_t* table)
{
    int shift, width;
    if (!MaskRun(mask, &shift, &width))
        return 0;
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = Scale(v, width) << shift;
    return 1;
}

}  // namespace

CPixelConverter::CPixelConverter() : m_red(), m_green(), m_blue(), m_bytes(0), m_msbFirst(0),
                                     m_kind(KIND_GENERIC)
{
}

int CPixelConverter::Setup(const PIXEL_FORMAT& f)
{
    m_bytes = 0;
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
        return 0;
    uint64_t limit = (uint64_t(1) << f.bitsPerPixel) - 1;
    if ((f.redMask & f.greenMask) || (f.redMask & f.blueMask) || (f.greenMask & f.blueMask) ||
        ((uint64_t(f.redMask) | f.greenMask | f.blueMask) & ~limit))
        return 0;
    if (!FillTable(f.redMask, m_red) || !FillTable(f.greenMask, m_green) ||
        !FillTable(f.blueMask, m_blue))
        return 0;
    m_bytes = f.bitsPerPixel / 8;
    m_msbFirst = f.msbFirst;
    uint32_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    int littleEndian = first == 1;
    int native = f.msbFirst == !littleEndian;
    m_kind = KIND_GENERIC;
    // The usual layouts, stored whole in the machine's own byte order.
    if (littleEndian && !f.msbFirst && m_bytes == 4 && f.redMask == 0xff0000 &&
        f.greenMask == 0xff00 && f.blueMask == 0xff)
        m_kind = KIND_XRGB_LE;
    else if (native && m_bytes == 2)
        m_kind = KIND_16_NATIVE;
    return 1;
}

void CPixelConverter::ConvertRow(const unsigned char* bgr, int count, unsigned char* out) const
{
    const unsigned char* end = bgr + 3 * count;
    if (m_kind == KIND_XRGB_LE) {
        // Four pixels from three words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3 as the machine
        // loads them, low byte first.
        for (; end - bgr >= 12; bgr += 12, out += 16) {
            uint32_t w[3];
            memcpy(w, bgr, 12);
            uint32_t p[4] = {w[0] & 0xffffff, w[0] >> 24 | (w[1] & 0xffff) << 8,
                             w[1] >> 16 | (w[2] & 0xff) << 16, w[2] >> 8};
            memcpy(out, p, 16);
        }
        for (; bgr < end; bgr += 3, out += 4) {
            uint32_t p = bgr[0] | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
            memcpy(out, &p, 4);
        }
        return;
    }
    if (m_kind == KIND_16_NATIVE) {
        for (; bgr < end; bgr += 3, out += 2) {
            uint16_t p = static_cast<uint16_t>(m_blue[bgr[0]] | m_green[bgr[1]] | m_red[bgr[2]]);
            memcpy(out, &p, 2);
        }
        return;
    }
    int bytes = m_bytes;
    for (; bgr < end; bgr += 3, out += bytes) {
        uint32_t p = m_blue[bgr[0]] | m_green[bgr[1]] | m_red[bgr[2]];
        if (m_msbFirst) {
            for (int i = bytes - 1; i >= 0; --i, p >>= 8)
                out[i] = static_cast<unsigned char>(p);
        } else {
            for (int i = 0; i < bytes; ++i, p >>= 8)
                out[i] = static_cast<unsigned char>(p);
        }
    }
}
