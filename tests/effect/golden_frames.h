// Frames of the star field, checked by eye once (stars as blue glows with faint rays and black
// cores) and against the frame cycle's cases, by the hash of their pixel block
// (effect/frame_hash.h). The effect's tests draw them frame after frame as the saver does; the web
// module's tests reach them by motion alone and draw once. Runs of one size and seed are listed
// together, in ascending frame order. An entry of 0 fails and prints the hash it got.
#ifndef KOVA_TESTS_EFFECT_GOLDEN_FRAMES_H
#define KOVA_TESTS_EFFECT_GOLDEN_FRAMES_H

#include <cstdint>

struct GOLDEN_FRAME {
    int width;
    int height;
    uint32_t seed;
    int frame;
    uint64_t hash;
};

const GOLDEN_FRAME GOLDEN_FRAMES[] = {
    {800, 600, 1, 1, 0x35e8eeaaba69d6ffull},
    {800, 600, 1, 2, 0x5cfcddc203d77493ull},
    {800, 600, 1, 100, 0xf8e8a0b991696db7ull},
    {800, 600, 1, 400, 0x91ae7f7d6a56e209ull},
    {1, 1, 1, 1, 0x4d25767f9dce13f5ull},
    {1024, 768, 12345, 1, 0x80974d1dcb1d68b7ull},
    {1024, 768, 12345, 60, 0xfa3d347381c1bde7ull},
    {333, 217, 0xDEADBEEF, 1, 0x034b36f29eb5c311ull},
    {333, 217, 0xDEADBEEF, 30, 0xb64ea713698d84ebull},
    {333, 217, 0xDEADBEEF, 300, 0x59e27cfaa8285569ull},
    {640, 4, 5, 10, 0x282e145144b17b25ull},
    {1365, 5, 2, 40, 0x2de6e18816a06325ull},
    {17, 1000, 99, 250, 0xa7941185e0725ee7ull},
    {800, 450, 2718, 350, 0x7a149ff4b4775c40ull},
};

#endif
