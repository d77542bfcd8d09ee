/*
 * Treats a 24-bit surface as one run of bytes and folds it into a 64-bit hash, each row going on
 * from the state the row before left, so the result is that of hashing the block in one pass.
 */
#include "effect/frame_hash.h"

PIXEL_BLOCK BlockOf(const CDibImage& image)
{
    PIXEL_BLOCK block = {0, 0, 0, nullptr};
    // A surface of another depth gives the empty block too, and HashBlock of that returns the bare
    // basis.
    if (image.m_bitsPerPixel != 24 || image.GetBits() == nullptr)
        return block;
    block.width = image.GetWidth();
    block.height = image.GetHeight();
    block.lineBytes = image.m_lineBytes;
    block.bits = image.GetBits();
    return block;
}

uint64_t BlockBytes(const PIXEL_BLOCK& block)
{
    return static_cast<uint64_t>(block.lineBytes) * static_cast<uint64_t>(block.height);
}

int64_t LineBytes24(int64_t width)
{
    // Rounds up to whole 32-bit words: width 3 gives 72 + 31 = 103 bits, 103 / 32 = 3 words, 12
    // bytes.
    return (width * 24 + 31) / 32 * 4;
}

uint64_t Fnv1a64(const unsigned char* data, size_t size, uint64_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t HashBlock(const PIXEL_BLOCK& block)
{
    // Row by row: a block can be larger than size_t on a 32-bit build can say in one piece.
    uint64_t hash = FNV1A64_BASIS;
    for (int i = 0; i < block.height; ++i)
        hash = Fnv1a64(block.bits + static_cast<size_t>(i) * static_cast<size_t>(block.lineBytes),
                       static_cast<size_t>(block.lineBytes), hash);
    return hash;
}

std::string HexDigits64(uint64_t value)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[i] = DIGITS[value & 15];
        value >>= 4;
    }
    return text;
}
