// A frame's pixel block and its hash: the 64-bit FNV-1a of the whole block, padding included, which
// the golden frame tables, kova-render --hashes and the fuzzers compare frames by.
#ifndef KOVA_EFFECT_FRAME_HASH_H
#define KOVA_EFFECT_FRAME_HASH_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "surface/dib_image.h"

// A 24-bit picture in the layout of a bottom-up BI_RGB bitmap: `height` rows of `lineBytes` bytes,
// the bottom row first, each pixel blue, green, red, rows padded to a multiple of four bytes.
struct PIXEL_BLOCK {
    int width;
    int height;
    int lineBytes;
    const unsigned char* bits;
};

// The block of a created 24-bit surface; all zero (no bits) for an empty one.
PIXEL_BLOCK BlockOf(const CDibImage& image);
// Bytes of the whole block, padding included.
uint64_t BlockBytes(const PIXEL_BLOCK& block);
// Bytes per row of a 24-bit picture `width` pixels wide.
int64_t LineBytes24(int64_t width);

const uint64_t FNV1A64_BASIS = 0xcbf29ce484222325ull;
uint64_t Fnv1a64(const unsigned char* data, size_t size, uint64_t hash = FNV1A64_BASIS);
// The hash of the whole block, padding included.
uint64_t HashBlock(const PIXEL_BLOCK& block);
// 16 lowercase hexadecimal digits.
std::string HexDigits64(uint64_t value);

#endif
