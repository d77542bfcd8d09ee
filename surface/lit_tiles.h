// Where drawing wrote lit pixels, at the grain of tiles: a byte a tile of LIT_TILE_WIDTH x
// LIT_TILE_HEIGHT pixels of the destination, rows of tiles top to bottom. A drawing call given
// such a map sets to 1 every tile in which it adds a lit texel; it never clears one. Sixteen
// pixels of four bytes are one cache line, so a tile row is what a clear or a copy costs anyway.
#ifndef KOVA_SURFACE_LIT_TILES_H
#define KOVA_SURFACE_LIT_TILES_H

#include <cstddef>

const int LIT_TILE_SHIFT_X = 4;
const int LIT_TILE_SHIFT_Y = 3;
const int LIT_TILE_WIDTH = 1 << LIT_TILE_SHIFT_X;
const int LIT_TILE_HEIGHT = 1 << LIT_TILE_SHIFT_Y;

// `columns` tiles a row; the map covers the whole destination.
struct LIT_TILES {
    unsigned char* tiles;
    int columns;
};

// Columns xs..xe (both included, inside the destination) of row y were written lit.
inline void MarkLitSpan(LIT_TILES* lit, int y, int xs, int xe)
{
    unsigned char* row = lit->tiles + static_cast<ptrdiff_t>(y >> LIT_TILE_SHIFT_Y) * lit->columns;
    // Most spans cross one tile or two: a call would cost more than the stores.
    for (int t = xs >> LIT_TILE_SHIFT_X; t <= xe >> LIT_TILE_SHIFT_X; ++t)
        row[t] = 1;
}

#endif
