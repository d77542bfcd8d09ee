#include "web/kova_web.h"

#include "cli/option_reader.h"

#include <algorithm>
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
#include "surface/lit_tiles.h"

namespace {

uint32_t* g_rgba = nullptr;
// Set while the picture holds nothing of the frame yet: it is converted whole at the next
// conversion.
int g_rgbaUnset = 1;
// Set from a drawing to its conversion.
int g_drawnUnconverted = 0;
// The picture is put into the canvas in cells of tiles: a call for every run of tiles would
// cost the browser more than the pixels a coarser box adds.
const int CELL_SHIFT_X = 2;  // tiles a cell, as powers of two
const int CELL_SHIFT_Y = 2;
const int CELL_WIDTH = LIT_TILE_WIDTH << CELL_SHIFT_X;  // 64 x 32 pixels
const int CELL_HEIGHT = LIT_TILE_HEIGHT << CELL_SHIFT_Y;
// The cells of the picture that changed at the last conversion, and the boxes covering them: x,
// y, width and height each, room for one a cell.
unsigned char* g_cells = nullptr;
int32_t* g_boxes = nullptr;
int* g_open = nullptr;
int g_cellColumns = 0;
int g_cellRows = 0;
int32_t g_parsed[PARSED_COUNT];
std::string g_error;

// One row of w pixels, blue, green, red in; red, green, blue, alpha 255 out, as little-endian
// words.
void ConvertRow(const unsigned char* in, uint32_t* out, int w)
{
    int x = 0;
#ifdef __wasm_simd128__
    // Four pixels from a 16-byte load, which stays inside the row while two more pixels follow.
    const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
    for (; x + 6 <= w; x += 4) {
        v128_t bgr = wasm_v128_load(in + 3 * x);
        v128_t rgb = wasm_i8x16_shuffle(bgr, bgr, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9, 0);
        wasm_v128_store(out + x, wasm_v128_or(rgb, opaque));
    }
#endif
    for (; x < w; ++x) {
        const unsigned char* p = in + 3 * x;
        out[x] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 |
                 static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
}

// Tiles columns first..last of rows top..bottom take the frame's pixels.
void ConvertTiles(int first, int last, int top, int bottom)
{
    size_t w = static_cast<size_t>(g_frame.GetWidth());
    int left = first << LIT_TILE_SHIFT_X;
    int width = std::min((last + 1) << LIT_TILE_SHIFT_X, g_frame.GetWidth()) - left;
    for (int y = top; y <= bottom; ++y)
        ConvertRow(g_frame.GetLinePtr(y) + 3 * left, g_rgba + y * w + left, width);
}

// Tiles the frame before lit and this one did not are black now: nothing of the frame is read.
void BlackTiles(int first, int last, int top, int bottom)
{
    size_t w = static_cast<size_t>(g_frame.GetWidth());
    int left = first << LIT_TILE_SHIFT_X;
    int right = std::min((last + 1) << LIT_TILE_SHIFT_X, g_frame.GetWidth());
    for (int y = top; y <= bottom; ++y) {
        uint32_t* out = g_rgba + y * w;
        for (int x = left; x < right; ++x)
            out[x] = 0xFF000000u;
    }
}

// Outside the tiles this frame or the one before lit the picture already holds this frame's
// pixels. Runs of tiles are taken as they lie, never joined across the tiles neither frame lit.
void ConvertLit(const unsigned char* drawn, const unsigned char* before, int columns, int rows)
{
    int height = g_frame.GetHeight();
    for (int ty = 0; ty < rows; ++ty, drawn += columns, before += columns) {
        int top = ty << LIT_TILE_SHIFT_Y;
        int bottom = std::min(top + LIT_TILE_HEIGHT, height) - 1;
        for (int t = 0; t < columns;) {
            if (!(drawn[t] | before[t])) {
                ++t;
                continue;
            }
            int first = t;
            unsigned char lit = drawn[t];
            while (t < columns && (drawn[t] | before[t]) && drawn[t] == lit)
                ++t;
            if (lit)
                ConvertTiles(first, t - 1, top, bottom);
            else
                BlackTiles(first, t - 1, top, bottom);
        }
    }
}

// The boxes covering the cells that hold a tile either frame lit: each run of such cells in a row
// of cells, joined with the box above where that covers the same columns.
int ChangedBoxes(const unsigned char* drawn, const unsigned char* before, int columns, int rows)
{
    std::memset(g_cells, 0, static_cast<size_t>(g_cellColumns) * g_cellRows);
    for (int ty = 0; ty < rows; ++ty) {
        unsigned char* cells = g_cells + static_cast<size_t>(ty >> CELL_SHIFT_Y) * g_cellColumns;
        const unsigned char* a = drawn + static_cast<size_t>(ty) * columns;
        const unsigned char* b = before + static_cast<size_t>(ty) * columns;
        for (int t = 0; t < columns; ++t)
            cells[t >> CELL_SHIFT_X] |= a[t] | b[t];
    }
    int w = g_frame.GetWidth();
    int h = g_frame.GetHeight();
    // The boxes of the runs of the row above and of this one, left to right, take turns in the
    // two halves of g_open.
    int* above = g_open;
    int* here = g_open + g_cellColumns;
    int aboveCount = 0;
    int count = 0;
    for (int cy = 0; cy < g_cellRows; ++cy) {
        const unsigned char* cells = g_cells + static_cast<size_t>(cy) * g_cellColumns;
        int y = cy * CELL_HEIGHT;
        int height = std::min(CELL_HEIGHT, h - y);
        int hereCount = 0;
        int k = 0;  // the first run above that may still continue
        for (int c = 0; c < g_cellColumns;) {
            if (!cells[c]) {
                ++c;
                continue;
            }
            int x = c * CELL_WIDTH;
            while (c < g_cellColumns && cells[c])
                ++c;
            int width = std::min(c * CELL_WIDTH, w) - x;
            while (k < aboveCount && g_boxes[4 * above[k]] < x)
                ++k;
            int index;
            const int32_t* up = k < aboveCount ? g_boxes + 4 * above[k] : nullptr;
            if (up && up[0] == x && up[2] == width) {
                index = above[k++];
                g_boxes[4 * index + 3] += height;
            } else {
                index = count++;
                int32_t* box = g_boxes + 4 * index;
                box[0] = x;
                box[1] = y;
                box[2] = width;
                box[3] = height;
            }
            here[hereCount++] = index;
        }
        std::swap(above, here);
        aboveCount = hereCount;
    }
    return count;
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
    g_cellColumns = (width + CELL_WIDTH - 1) / CELL_WIDTH;
    g_cellRows = (height + CELL_HEIGHT - 1) / CELL_HEIGHT;
    size_t cells = static_cast<size_t>(g_cellColumns) * g_cellRows;
    // Below a height of 5 there is no sprite by design; above, its absence means no memory.
    if (g_frame.GetBits() && (height < 5 || g_sprite.GetBits())) {
        g_rgba = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
        g_cells = static_cast<unsigned char*>(std::malloc(cells));
        g_boxes = static_cast<int32_t*>(std::malloc(cells * 4 * sizeof(int32_t)));
        g_open = static_cast<int*>(std::malloc(2 * g_cellColumns * sizeof(int)));
    }
    g_rgbaUnset = 1;
    g_drawnUnconverted = 0;
    if (!(g_rgba && g_cells && g_boxes && g_open)) {
        kova_stop();
        return KOVA_NO_MEMORY;
    }
    return KOVA_STARTED;
}

void kova_stop()
{
    StopEffect();
    std::free(g_rgba);
    std::free(g_cells);
    std::free(g_boxes);
    std::free(g_open);
    g_rgba = nullptr;
    g_cells = nullptr;
    g_boxes = nullptr;
    g_open = nullptr;
    g_drawnUnconverted = 0;
}

void kova_advance(int steps)
{
    for (int k = 0; k < steps; ++k)
        AdvanceParticles();
}

int kova_draw()
{
    if (!g_rgba)
        return 0;
    // The tiles of a frame drawn and never converted are lost with this drawing.
    if (g_drawnUnconverted)
        g_rgbaUnset = 1;
    ClearFrame();
    DrawGlows();
    DrawCores();
    g_drawnUnconverted = 1;
    return 1;
}

int kova_convert()
{
    if (!g_drawnUnconverted)
        return 0;
    g_drawnUnconverted = 0;
    const unsigned char *drawn, *before;
    int columns, rows;
    if (g_rgbaUnset || !GetLitTiles(&drawn, &before, &columns, &rows)) {
        ConvertWhole();
        g_rgbaUnset = 0;
        g_boxes[0] = g_boxes[1] = 0;
        g_boxes[2] = g_frame.GetWidth();
        g_boxes[3] = g_frame.GetHeight();
        return 1;
    }
    ConvertLit(drawn, before, columns, rows);
    return ChangedBoxes(drawn, before, columns, rows);
}

const unsigned char* kova_picture()
{
    return reinterpret_cast<const unsigned char*>(g_rgba);
}

const int32_t* kova_boxes()
{
    return g_boxes;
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

int kova_max_side()
{
    return MAX_SIDE;
}
