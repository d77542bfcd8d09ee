// Small arithmetic shared by the surface's drawing operations (not part of the library's
// interface).
#ifndef KOVA_SURFACE_PIXEL_MATH_H
#define KOVA_SURFACE_PIXEL_MATH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// min(stored + added, 255), without forming a sum that could overflow for huge components. A sum
// below 0 keeps its low eight bits, as a plain byte store of it would.
inline unsigned char AddSaturated(unsigned char stored, int added)
{
    return added >= 255 - stored ? 255 : static_cast<unsigned char>(stored + added);
}

// The same for a byte added to a byte, without a branch: a sum above 255 has bit 8 set, and
// 0 - 1 is all ones.
inline unsigned char AddSaturatedByte(unsigned char stored, unsigned char added)
{
    unsigned sum = static_cast<unsigned>(stored) + added;
    return static_cast<unsigned char>(sum | (0u - (sum >> 8)));
}

// count bytes from p set to `value`, sixteen, eight or four at a time; where the count is no
// multiple, the last store overlaps the one before (the same value twice). Inline: the rows a
// clear fills are many and short, and a call costs as much as such a row.
inline void FillBytes(unsigned char* p, unsigned char value, size_t count)
{
    unsigned char* end = p + count;
#if defined(__SSE2__)
    if (count >= 16) {
        __m128i v = _mm_set1_epi8(static_cast<char>(value));
        for (; end - p >= 16; p += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        if (p < end)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), v);
        return;
    }
#endif
    uint32_t word = value * 0x01010101u;
    if (count >= 8) {
        for (; end - p >= 8; p += 8) {
            memcpy(p, &word, 4);
            memcpy(p + 4, &word, 4);
        }
        if (p < end) {
            memcpy(end - 8, &word, 4);
            memcpy(end - 4, &word, 4);
        }
        return;
    }
    if (count >= 4) {
        memcpy(p, &word, 4);
        memcpy(end - 4, &word, 4);
        return;
    }
    for (; p < end; ++p)
        *p = value;
}

// Asks for the cache lines of bytes p..p + count - 1 to be written soon. A saver's frame has left
// the caches by its next tick, and a narrow span of a row ends before the processor would fetch
// the next row by itself: asked for a few rows ahead, the lines come while others are written.
// WebAssembly has no prefetch: the loops that would only compute its addresses are left out there.
#if defined(__GNUC__) && !defined(__wasm__)
const int PREFETCH_ISSUED = 1;
#else
const int PREFETCH_ISSUED = 0;
#endif

inline void PrefetchForWriting(unsigned char* p, size_t count)
{
#if defined(__GNUC__) && !defined(__wasm__)
    for (size_t offset = 0; offset < count; offset += 64)
        __builtin_prefetch(p + offset, 1);
    if (count)
        __builtin_prefetch(p + count - 1, 1);
#else
    (void)p;
    (void)count;
#endif
}

// dest[i] = min(dest[i] + src[i], 255) for count bytes: sixteen at a time where SSE2 is there, and
// the last few eight and four at a time, so that nothing beyond the count is read or written.
inline void AddBytesSaturated(unsigned char* dest, const unsigned char* src, size_t count)
{
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, dest += 16, src += 16) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_adds_epu8(d, s));
    }
    if (count >= 8) {
        __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dest));
        __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), _mm_adds_epu8(d, s));
        count -= 8;
        dest += 8;
        src += 8;
    }
    if (count >= 4) {
        int32_t d, s;
        memcpy(&d, dest, 4);
        memcpy(&s, src, 4);
        d = _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(d), _mm_cvtsi32_si128(s)));
        memcpy(dest, &d, 4);
        count -= 4;
        dest += 4;
        src += 4;
    }
#endif
    for (; count; --count, ++dest, ++src)
        *dest = AddSaturatedByte(*dest, *src);
}

// One texel added onto one pixel; both are blue, green, red.
inline void AddTexel(unsigned char* pixel, const unsigned char* texel)
{
    pixel[0] = AddSaturatedByte(pixel[0], texel[0]);
    pixel[1] = AddSaturatedByte(pixel[1], texel[1]);
    pixel[2] = AddSaturatedByte(pixel[2], texel[2]);
}

// Adds count texels of a source row, the ones at byte offsets offset[0..count - 1] of `texels`,
// onto count consecutive pixels from p. Every texel is read four bytes wide (the fourth byte
// is not used), so the caller makes sure that stays inside the source's block. With SSE2 four
// pixels are added at once: their texels packed into twelve bytes in a register, never stored
// overlapping.
inline void AddTexelsAt(unsigned char* p, const unsigned char* texels, const int* offset, int count)
{
#if defined(__SSE2__)
    // x86 is little-endian: the four bytes read are blue, green, red, then the byte beyond.
    for (; count >= 4; count -= 4, p += 12, offset += 4) {
        uint32_t t[4];
        for (int i = 0; i < 4; ++i) {
            memcpy(&t[i], texels + offset[i], 4);
            t[i] &= 0xFFFFFFu;
        }
        __m128i s = _mm_setr_epi32(static_cast<int>(t[0] | t[1] << 24),
                                   static_cast<int>(t[1] >> 8 | t[2] << 16),
                                   static_cast<int>(t[2] >> 16 | t[3] << 8), 0);
        int32_t high;
        memcpy(&high, p + 8, 4);
        __m128i d = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                       _mm_cvtsi32_si128(high));
        __m128i sum = _mm_adds_epu8(d, s);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), sum);
        high = _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
        memcpy(p + 8, &high, 4);
    }
#endif
    for (; count; --count, p += 3, ++offset)
        AddTexel(p, texels + *offset);
}

// The same onto 4-byte pixels (blue, green, red, 0), whose fourth byte is added 0: four pixels a
// register with SSE2.
inline void AddTexelsAt4(unsigned char* p, const unsigned char* texels, const int* offset,
                         int count)
{
#if defined(__SSE2__)
    for (; count >= 4; count -= 4, p += 16, offset += 4) {
        uint32_t t[4];
        for (int i = 0; i < 4; ++i) {
            memcpy(&t[i], texels + offset[i], 4);
            t[i] &= 0xFFFFFFu;
        }
        __m128i s = _mm_setr_epi32(static_cast<int>(t[0]), static_cast<int>(t[1]),
                                   static_cast<int>(t[2]), static_cast<int>(t[3]));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_adds_epu8(d, s));
    }
#endif
    for (; count; --count, p += 4, ++offset)
        AddTexel(p, texels + *offset);
}

inline uint64_t Magnitude(int64_t value)
{
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// (a * b) / c truncated toward zero, exact for |a|, |b|, |c| below 2^32 with |a| <= |c|: the
// product of two 33-bit differences can exceed int64, but never uint64. Where a * b fits 32 bits
// this is the plain int quotient bit for bit. The result lies within [-|b|, |b|].
inline int64_t ScaleTrunc(int64_t a, int64_t b, int64_t c)
{
    uint64_t quotient = Magnitude(a) * Magnitude(b) / Magnitude(c);
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    return negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

// The truncated quotient N / n while N grows by a fixed step, with no division per step: it carries
// the floor quotient and its remainder, and truncation toward zero is the floor plus one where the
// floor is negative and the division inexact. It therefore gives exactly the quotient that
// dividing afresh would give, for every sign of N, the step and n.
class CQuotientStepper {
public:
    // N = k * d over n, for |k|, |d|, |n| below 2^32 with |k| <= |n| (k * d itself may not fit 64
    // bits, the quotient does); N then grows by d.
    void StartProduct(int64_t k, int64_t d, int64_t n)
    {
        Start(n < 0 ? -d : d, n < 0 ? -n : n);
        uint64_t product = Magnitude(k) * Magnitude(d);
        uint64_t quotient = product / static_cast<uint64_t>(m_n);
        uint64_t rem = product % static_cast<uint64_t>(m_n);
        SetFloor(quotient, rem, (k < 0) != (m_d < 0) && k != 0 && m_d != 0);
    }

    // N given outright, |N| below 2^63, n != 0; N then grows by d, and must stay below 2^63.
    void StartNumerator(int64_t numerator, int64_t d, int64_t n)
    {
        if (n < 0) {
            numerator = -numerator;
            d = -d;
            n = -n;
        }
        Start(d, n);
        SetFloor(Magnitude(numerator) / static_cast<uint64_t>(n),
                 Magnitude(numerator) % static_cast<uint64_t>(n), numerator < 0);
    }

    int64_t Value() const { return m_floor + (m_floor < 0 && m_rem != 0); }
    // For a stepper whose numerator stays 0 or more: the floor is the truncated quotient.
    int64_t NonNegativeValue() const { return m_floor; }

    void Next()
    {
        m_floor += m_stepFloor;
        m_rem += m_stepRem;
        if (m_rem >= m_n) {
            m_rem -= m_n;
            ++m_floor;
        }
    }

private:
    void Start(int64_t d, int64_t n)
    {
        m_d = d;
        m_n = n;
        m_stepFloor = d / n;
        m_stepRem = d % n;
        if (m_stepRem < 0) {
            m_stepRem += n;
            --m_stepFloor;
        }
    }

    // From the magnitudes of quotient and remainder and the sign of N.
    void SetFloor(uint64_t quotient, uint64_t rem, bool negative)
    {
        if (!negative) {
            m_floor = static_cast<int64_t>(quotient);
            m_rem = static_cast<int64_t>(rem);
        } else {
            m_floor = -static_cast<int64_t>(quotient) - (rem != 0);
            m_rem = rem != 0 ? m_n - static_cast<int64_t>(rem) : 0;
        }
    }

    int64_t m_floor;      // floor(N / n)
    int64_t m_rem;        // N - m_floor * n, in [0, n)
    int64_t m_stepFloor;  // floor(d / n)
    int64_t m_stepRem;    // d - m_stepFloor * n, in [0, n)
    int64_t m_d;
    int64_t m_n;          // above 0
};

#endif
