// What AddTexturedQuad can work out about a source surface once, to add it sooner: the runs of lit
// texels in each source row, so that black texels (which add nothing) are passed over unread;
// the whole source scaled onto small upright squares exactly as the mapping samples it, so that
// such a square is added row by row with no sampling at all; and working room for the mapping.
//
// Built from the source as it is; it describes that picture only, so it is rebuilt (or destroyed)
// whenever the source is drawn on again. Only Build allocates.
#ifndef KOVA_SURFACE_TEXTURE_CACHE_H
#define KOVA_SURFACE_TEXTURE_CACHE_H

#include "surface/dib_image.h"

// Texels or columns first to last, both included; first > last when there are none.
struct TEXEL_RUN {
    int first;
    int last;
};

// The runs of one coarseness: those of row v start at runs[rowStart[v]] and end before
// runs[rowStart[v + 1]], left to right.
struct TEXEL_RUN_SET {
    int* rowStart;
    TEXEL_RUN* runs;
};

// Runs of lit texels with black gaps of up to this many texels inside them, coarsest last. A
// black texel adds nothing, so a run may take in a short gap: a reduced source crosses a gap in
// fewer columns than a run costs to start.
const int TEXEL_RUN_LEVELS = 4;
const int TEXEL_RUN_GAPS[TEXEL_RUN_LEVELS] = {0, 2, 8, 32};

// A run of lit columns of a scaled copy's row, first..last, a pixel each from `pixels`
// (m_copyBytes bytes: blue, green, red, and a 0 in 4-byte copies), which holds column `first`.
// Gaps of up to SCALED_RUN_GAP black columns are taken into a run: adding them costs less than
// starting another.
struct SCALED_RUN {
    int first;
    int last;
    const unsigned char* pixels;
};

const int SCALED_RUN_GAP = 15;

// One row of a scaled copy: its lit columns lie within first..last (none when first > last), in
// `count` runs from `runs`, left to right.
struct SCALED_ROW {
    int first;
    int last;
    const SCALED_RUN* runs;
    int count;
};

// Squares with corners up to this far apart have scaled copies when they reduce the source: the
// stars of the frame cycle at depths beyond 80, the great majority, which sampling would cost more
// than adding does. A few megabytes, the black parts left out.
const int MAX_SCALED_SIDE = 200;

class CTextureCache {
public:
    CTextureCache();
    ~CTextureCache();
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    // Finds the runs of `source` (24-bit), makes its scaled copies with pixels of `copyBytes`
    // bytes (3, or 4 for attached destinations: a copy serves destinations of its pixel size
    // only), and makes room for
    // destinations up to `maxDestWidth` pixels wide. 1 on success; 0 when the source has
    // no pixels, when a texel cannot be read four bytes wide inside its block (the last texel of a
    // block without row padding, when it is lit), for another pixel size, or when memory runs
    // out; the cache is then empty.
    int Build(const CDibImage* source, int maxDestWidth, int copyBytes = 3);
    void Destroy();

    // 1 when built from `source` at its present block and size.
    int Describes(const CDibImage* source) const;

    // The whole source on an upright square whose corners lie `side` apart (1 to m_copySides):
    // row j of the square (0 to side) shows row j of the copy.
    const SCALED_ROW* ScaledCopy(int side) const { return m_copies[side]; }

    const CDibImage* m_source;
    const unsigned char* m_sourceBits;
    int m_width;
    int m_height;
    TEXEL_RUN_SET m_levels[TEXEL_RUN_LEVELS];
    // Sides 1 to m_copySides have copies: those that reduce the source, up to MAX_SCALED_SIDE.
    int m_copySides;
    int m_copyBytes;
    const SCALED_ROW* m_copies[MAX_SCALED_SIDE + 1];

    // Working room of AddTexturedQuad, for m_maxDestWidth destination columns: per visible column
    // the byte offset of its texel in a source row; per texel the first column that shows it; one
    // destination row of texels gathered at their columns (4 bytes a column and one spare); and
    // the column ranges gathered there.
    int m_maxDestWidth;
    int* m_texelOffset;
    int* m_firstColumn;
    unsigned char* m_gathered;
    TEXEL_RUN* m_segments;

private:
    int BuildCopies();
    const unsigned char* CopySourceRow(int j, int side) const;
    void CopyColumns(int side, ptrdiff_t* offsets) const;

    SCALED_ROW* m_copyRows;       // every copy's rows, side 1 first
    SCALED_RUN* m_copyRuns;       // their runs
    unsigned char* m_copyPixels;  // their lit pixels
};

#endif
