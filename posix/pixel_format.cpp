#include "posix/pixel_format.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KOVA_X86_VECTOR 1
#include <immintrin.h>
#endif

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

#ifdef KOVA_X86_VECTOR

// Sixteen pixels from 48 bytes at a time, each group of four moved into place by one shuffle;
// every byte read belongs to the row; the bits outside the masks are then set from onesBytes.
// Returns the pixels done: all of a row of 16 or more.
__attribute__((target("ssse3"))) int Shuffle32(const unsigned char* bgr, int count,
                                               unsigned char* out, const unsigned char* shuffle,
                                               const unsigned char* onesBytes)
{
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle));
    const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i*>(onesBytes));
    if (count < 16)
        return 0;
    for (int done = 0;; done += 16) {
        // The last block ends with the row, going over a few pixels again with the same bytes.
        if (count - done < 16)
            done = count - 16;
        const unsigned char* in = bgr + 3 * done;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i* o = reinterpret_cast<__m128i*>(out + 4 * done);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, order), ones));
        _mm_storeu_si128(o + 1,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order), ones));
        _mm_storeu_si128(o + 2,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order), ones));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), order), ones));
        if (done + 16 == count)
            return count;
    }
}

// Eight pixels from 24 bytes at a time: each channel into 16-bit lanes, from the first four
// pixels by shuffle lanes[c][0] and from the second four by lanes[c][1], then cut to its width
// and moved to its place over the bits outside the masks. Returns the pixels done: all of a row
// of 8 or more.
__attribute__((target("ssse3"))) int Pack16(const unsigned char* bgr, int count,
                                            unsigned char* out, const unsigned char (*lanes)[2][16],
                                            const int (*shift)[2], uint16_t ones)
{
    __m128i low[3], high[3], right[3], left[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[c][0]));
        high[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[c][1]));
        right[c] = _mm_cvtsi32_si128(shift[c][0]);
        left[c] = _mm_cvtsi32_si128(shift[c][1]);
    }
    if (count < 8)
        return 0;
    for (int done = 0;; done += 8) {
        // As in Shuffle32, the last block ends with the row.
        if (count - done < 8)
            done = count - 8;
        const unsigned char* in = bgr + 3 * done;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        __m128i p = _mm_set1_epi16(static_cast<short>(ones));
        for (int c = 0; c < 3; ++c) {
            __m128i v = _mm_or_si128(_mm_shuffle_epi8(a, low[c]), _mm_shuffle_epi8(b, high[c]));
            p = _mm_or_si128(p, _mm_sll_epi16(_mm_srl_epi16(v, right[c]), left[c]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * done), p);
        if (done + 8 == count)
            return count;
    }
}

#endif

// The byte of a 32-bit pixel that a mask of one whole byte takes in memory, or -1.
int BytePlace(uint32_t mask, int msbFirst)
{
    for (int k = 0; k < 4; ++k)
        if (mask == uint32_t(0xff) << 8 * k)
            return msbFirst ? 3 - k : k;
    return -1;
}

}  // namespace

CPixelConverter::CPixelConverter()
    : m_red(), m_green(), m_blue(), m_bytes(0), m_msbFirst(0), m_kind(KIND_GENERIC),
      m_allowVector(1), m_vector(0), m_shuffle(), m_ones(), m_ones16(0), m_shift(), m_lanes()
{
}

int CPixelConverter::HaveVectorCode()
{
#ifdef KOVA_X86_VECTOR
    return __builtin_cpu_supports("ssse3") != 0;
#else
    return 0;
#endif
}

int CPixelConverter::Setup(const PIXEL_FORMAT& f)
{
    m_bytes = 0;
    m_vector = 0;
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
        return 0;
    if (f.depth < 1 || f.depth > f.bitsPerPixel)
        return 0;
    uint64_t limit = (uint64_t(1) << f.depth) - 1;
    uint64_t masks = uint64_t(f.redMask) | f.greenMask | f.blueMask;
    if ((f.redMask & f.greenMask) || (f.redMask & f.blueMask) || (f.greenMask & f.blueMask) ||
        (masks & ~limit))
        return 0;
    if (!FillTable(f.redMask, m_red) || !FillTable(f.greenMask, m_green) ||
        !FillTable(f.blueMask, m_blue))
        return 0;
    uint32_t ones = static_cast<uint32_t>(limit & ~masks);
    for (uint32_t& entry : m_blue)
        entry |= ones;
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
        f.greenMask == 0xff00 && f.blueMask == 0xff && !ones)
        m_kind = KIND_XRGB_LE;
    else if (native && m_bytes == 2)
        m_kind = KIND_16_NATIVE;
    for (int i = 0; i < 16; ++i) {
        int k = i % 4;
        m_ones[i] = static_cast<unsigned char>(ones >> 8 * (f.msbFirst ? 3 - k : k));
    }
    m_ones16 = static_cast<uint16_t>(ones);
    SetupVector(f, native);
    return 1;
}

void CPixelConverter::SetupVector(const PIXEL_FORMAT& f, int native)
{
    m_vector = 0;
    if (!HaveVectorCode())
        return;
    const uint32_t masks[3] = {f.blueMask, f.greenMask, f.redMask};
    if (m_bytes == 4) {
        memset(m_shuffle, 0x80, sizeof m_shuffle);
        for (int c = 0; c < 3; ++c) {
            int place = BytePlace(masks[c], f.msbFirst);
            if (place < 0)
                return;
            for (int i = 0; i < 4; ++i)
                m_shuffle[4 * i + place] = static_cast<unsigned char>(3 * i + c);
        }
        m_vector = 4;
    } else if (m_bytes == 2 && native) {
        for (int c = 0; c < 3; ++c) {
            int shift = 0, width = 0;
            MaskRun(masks[c], &shift, &width);
            if (width > 8)
                return;
            m_shift[c][0] = 8 - width;
            m_shift[c][1] = shift;
            // Channel c of pixels 0 to 3 of the first load into lanes 0 to 3, and of pixels 4 to 7
            // of the second, which starts 8 bytes in, into lanes 4 to 7; the other bytes 0.
            memset(m_lanes[c], 0x80, sizeof m_lanes[c]);
            for (int i = 0; i < 4; ++i) {
                m_lanes[c][0][2 * i] = static_cast<unsigned char>(c + 3 * i);
                m_lanes[c][1][2 * (4 + i)] = static_cast<unsigned char>(4 + c + 3 * i);
            }
        }
        m_vector = 2;
    }
}

int CPixelConverter::ConvertVector(const unsigned char* bgr, int count, unsigned char* out) const
{
#ifdef KOVA_X86_VECTOR
    if (m_vector == 4)
        return Shuffle32(bgr, count, out, m_shuffle, m_ones);
    if (m_vector == 2)
        return Pack16(bgr, count, out, m_lanes, m_shift, m_ones16);
#else
    (void)bgr;
    (void)count;
    (void)out;
#endif
    return 0;
}

void CPixelConverter::ConvertRow(const unsigned char* bgr, int count, unsigned char* out) const
{
    int done = UsesVectorCode() ? ConvertVector(bgr, count, out) : 0;
    ConvertPlain(bgr + 3 * done, count - done, out + done * m_bytes);
}

void CPixelConverter::ConvertPlain(const unsigned char* bgr, int count, unsigned char* out) const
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
