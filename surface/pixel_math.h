// Small arithmetic shared by the surface's drawing operations (not part of the library's interface).
#ifndef KOVA_SURFACE_PIXEL_MATH_H
#define KOVA_SURFACE_PIXEL_MATH_H

#include <cstdint>

// min(stored + added, 255), without forming a sum that could overflow for huge components. A sum
// below 0 keeps its low eight bits, as a plain byte store of it would.
inline unsigned char AddSaturated(unsigned char stored, int added)
{
    return added >= 255 - stored ? 255 : static_cast<unsigned char>(stored + added);
}

inline uint64_t Magnitude(int64_t value)
{
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// (a * b) / c truncated toward zero, exact for |a|, |b|, |c| below 2^32 with |a| <= |c|: the product
// of two 33-bit differences can exceed int64, but never uint64. Where a * b fits 32 bits this is the
// plain int quotient bit for bit. The result lies within [-|b|, |b|].
inline int64_t ScaleTrunc(int64_t a, int64_t b, int64_t c)
{
    uint64_t quotient = Magnitude(a) * Magnitude(b) / Magnitude(c);
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    return negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

#endif
