#include "web/kova_web.h"

#include "cli/option_reader.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"

namespace {

uint32_t* g_rgba = nullptr;
// Set while the picture holds nothing of the frame yet: it is converted whole at the next drawing.
int g_rgbaUnset = 1;
int32_t g_parsed[PARSED_COUNT];
std::string g_error;

// One row of w pixels, blue, green, red in; red, green, blue, alpha 255 out, as little-endian
// words.
void ConvertRow(const unsigned char* in, uint32_t* out, int w)
{
    int x = 0;
#ifdef __wasm_simd128__
    // Four pixels from a 16-byte load, which stays inside the row while two more pixels follow.
    const v128_t opaque = wasm_i8x16_splat(static_cast<int8_t>(0xFF));
    for (; x + 6 <= w; x += 4) {
        v128_t bgr = wasm_v128_load(in + 3 * x);
        v128_t rgba = wasm_i8x16_shuffle(bgr, opaque, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11,
                                         10, 9, 16);
        wasm_v128_store(out + x, rgba);
    }
#endif
    for (; x < w; ++x) {
        const unsigned char* p = in + 3 * x;
        out[x] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 |
                 static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
}

// Outside the changed boxes the picture already holds this frame's pixels.
void ConvertBoxes(const FRAME_BOXES& set)
{
    int w = g_frame.GetWidth();
    for (const PIXEL_RECT* box = set.boxes; box < set.boxes + set.count; ++box) {
        int width = box->right - box->left + 1;
        for (int y = box->top; y <= box->bottom; ++y)
            ConvertRow(g_frame.GetLinePtr(y) + 3 * box->left,
                       g_rgba + static_cast<size_t>(y) * w + box->left, width);
    }
}

void ConvertWhole()
{
    int w = g_frame.GetWidth();
    int h = g_frame.GetHeight();
    for (int y = 0; y < h; ++y)
        ConvertRow(g_frame.GetLinePtr(y), g_rgba + static_cast<size_t>(y) * w, w);
}

}  // namespace

int kova_start(int width, int height, uint32_t seed)
{
    kova_stop();
    if (width < 1 || width > MAX_SIDE || height < 1 || height > MAX_SIDE)
        return KOVA_BAD_SIZE;
    g_screenWidth = static_cast<short>(width);
    g_screenHeight = static_cast<short>(height);
    StartEffectSeeded(seed);
    // Below a height of 5 there is no sprite by design; above, its absence means no memory.
    int drawable = g_frame.GetBits() && (height < 5 || g_sprite.GetBits());
    if (drawable)
        g_rgba = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    g_rgbaUnset = 1;
    if (!g_rgba) {
        kova_stop();
        return KOVA_NO_MEMORY;
    }
    return KOVA_STARTED;
}

void kova_stop()
{
    StopEffect();
    std::free(g_rgba);
    g_rgba = nullptr;
}

void kova_advance(int steps)
{
    for (int k = 0; k < steps; ++k)
        AdvanceParticles();
}

const unsigned char* kova_draw()
{
    if (!g_rgba)
        return nullptr;
    ClearFrame();
    DrawGlows();
    DrawCores();
    FRAME_BOXES changed;
    GetChangedBoxes(&changed);
    if (g_rgbaUnset || changed.whole) {
        ConvertWhole();
        g_rgbaUnset = 0;
    } else {
        ConvertBoxes(changed);
    }
    return reinterpret_cast<const unsigned char*>(g_rgba);
}

int kova_parse(const char* args)
{
    std::vector<std::string> lines;
    for (const char* p = args; *p;) {
        const char* end = std::strchr(p, '\n');
        size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        lines.emplace_back(p, length);
        p += length + (end ? 1 : 0);
    }
    std::vector<const char*> argv = {"kova-web"};
    for (const std::string& line : lines)
        argv.push_back(line.c_str());
    // kova-render's defaults and its readings of the four options the page takes.
    int width = 800, height = 600, haveSeed = 0;
    uint32_t seed = 0;
    long long frames = 1;
    COptionReader in(static_cast<int>(argv.size()), argv.data());
    while (in.Next()) {
        int ok;
        if (in.Is("width"))
            ok = in.Side(&width, &g_error);
        else if (in.Is("height"))
            ok = in.Side(&height, &g_error);
        else if (in.Is("seed"))
            ok = haveSeed = in.Seed(&seed, &g_error);
        else if (in.Is("frames"))
            ok = in.Number(1, 2147483647, &frames, &g_error);
        else
            ok = in.Unknown(&g_error);
        if (!ok)
            return 0;
    }
    g_parsed[PARSED_WIDTH] = width;
    g_parsed[PARSED_HEIGHT] = height;
    g_parsed[PARSED_HAVE_SEED] = haveSeed;
    g_parsed[PARSED_SEED] = static_cast<int32_t>(seed);
    g_parsed[PARSED_FRAMES] = static_cast<int32_t>(frames);
    return 1;
}

const int32_t* kova_parsed()
{
    return g_parsed;
}

const char* kova_error()
{
    return g_error.c_str();
}
