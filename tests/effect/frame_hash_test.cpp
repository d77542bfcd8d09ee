/*
 * Checks the 64-bit FNV-1a hash, its hex form, and the pixel block that gives it its bytes and
 * length. The block covers whole rows with their padding, so two images with equal pixels hash
 * alike only if their padding bytes agree too.
 */
#include "effect/frame_hash.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tests/surface/surface_test_util.h"

namespace {

TEST(Fnv1a64, KnownVectors)
{
    struct CASE {
        const char* text;
        uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fnv1a64(reinterpret_cast<const unsigned char*>(c.text), strlen(c.text)), c.hash);
    }
    // Hashing in pieces continues where the last piece stopped.
    const unsigned char* foobar = reinterpret_cast<const unsigned char*>("foobar");
    // The third argument is the hash so far; without it hashing starts from the value listed for
    // the empty text.
    EXPECT_EQ(Fnv1a64(foobar + 3, 3, Fnv1a64(foobar, 3)), 0x85944171f73967e8ull);
    EXPECT_EQ(HexDigits64(0x0123456789abcdefull), "0123456789abcdef");
    EXPECT_EQ(HexDigits64(0xaf63dc4c8601ec8cull), "af63dc4c8601ec8c");
    EXPECT_EQ(HexDigits64(5), "0000000000000005");
}

TEST_F(SmallPicture, BlockAndHashCoverPadding)
{
    PIXEL_BLOCK block = BlockOf(m_image);
    EXPECT_EQ(block.width, 3);
    EXPECT_EQ(block.height, 2);
    // 3 * 3 = 9 bytes, padded to 12, so bytes 9 to 11 of a row are padding.
    EXPECT_EQ(block.lineBytes, 12);
    EXPECT_EQ(BlockBytes(block), 24u);
    EXPECT_EQ(HashBlock(block), Fnv1a64(m_image.GetBits(), 24));
    uint64_t before = HashBlock(block);
    m_image.GetBits()[11] = 1;  // a padding byte
    EXPECT_NE(HashBlock(block), before);

    CDibImage empty;
    EXPECT_EQ(BlockOf(empty).bits, nullptr);
    EXPECT_EQ(BlockBytes(BlockOf(empty)), 0u);
    EXPECT_EQ(LineBytes24(1), 4);
    EXPECT_EQ(LineBytes24(333), 1000);
    EXPECT_EQ(LineBytes24(32767), 98304);
}

}  // namespace
