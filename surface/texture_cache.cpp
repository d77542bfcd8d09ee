/*
 * Turns a 24-bit source surface into tables that let black texels be skipped when it is added
 * elsewhere. Build scans the rows for lit runs, derives the coarser run levels from the exact
 * ones, then calls BuildCopies, which samples the whole source onto squares of growing side and
 * keeps only their lit runs. Both count first and fill second, so the two passes must see the same
 * pixels. A failed Build leaves the cache empty.
 */
#include "surface/texture_cache.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

int IsLit(const unsigned char* texel)
{
    return (texel[0] | texel[1] | texel[2]) != 0;
}

// Walks the runs of lit texels of one row, left to right, calling found(first, last) for each.
template <typename FOUND>
void ScanRow(const unsigned char* row, int width, FOUND found)
{
    int u = 0;
    while (u < width) {
        if (!IsLit(row + 3 * u)) {
            ++u;
            continue;
        }
        int first = u;
        while (u < width && IsLit(row + 3 * u))
            ++u;
        found(first, u - 1);
    }
}

// Joins the runs from..end (one row's) across gaps of up to `gap` texels, calling found for each.
template <typename FOUND>
void MergeRuns(const TEXEL_RUN* from, const TEXEL_RUN* end, int gap, FOUND found)
{
    // The gap is the number of black texels between two runs: after 0..3, a run starting at 6 has
    // 6 - 3 - 1 = 2, so a limit of 2 joins them and a limit of 0 does not.
    while (from < end) {
        TEXEL_RUN joined = *from++;
        while (from < end && from->first - joined.last - 1 <= gap)
            joined.last = (from++)->last;
        found(joined);
    }
}

// At least one element is requested, since malloc(0) may return null and would then look like a
// failure; an all-black source has no runs and still has to build.
template <typename T>
T* Allocate(size_t count)
{
    return static_cast<T*>(std::malloc((count ? count : 1) * sizeof(T)));
}

}  // namespace

// The pointers must be null before the first Build, which begins with Destroy and so frees them.
CTextureCache::CTextureCache()
    : m_source(nullptr), m_sourceBits(nullptr), m_width(0), m_height(0), m_copySides(0),
      m_copyBytes(3), m_maxDestWidth(0), m_texelOffset(nullptr), m_firstColumn(nullptr),
      m_gathered(nullptr), m_segments(nullptr), m_copyRows(nullptr), m_copyRuns(nullptr),
      m_copyPixels(nullptr)
{
    for (TEXEL_RUN_SET& level : m_levels)
        level = TEXEL_RUN_SET{nullptr, nullptr};
    for (const SCALED_ROW*& copy : m_copies)
        copy = nullptr;
}

CTextureCache::~CTextureCache()
{
    Destroy();
}

// May be called repeatedly, as Build and the destructor do: free ignores null, and each freed
// pointer is reset.
void CTextureCache::Destroy()
{
    for (TEXEL_RUN_SET& level : m_levels) {
        std::free(level.rowStart);
        std::free(level.runs);
        level = TEXEL_RUN_SET{nullptr, nullptr};
    }
    std::free(m_texelOffset);
    std::free(m_firstColumn);
    std::free(m_gathered);
    std::free(m_segments);
    std::free(m_copyRows);
    std::free(m_copyRuns);
    std::free(m_copyPixels);
    for (const SCALED_ROW*& copy : m_copies)
        copy = nullptr;
    m_copySides = 0;
    m_copyBytes = 3;
    m_copyRows = nullptr;
    m_copyRuns = nullptr;
    m_copyPixels = nullptr;
    m_source = nullptr;
    m_sourceBits = nullptr;
    m_width = 0;
    m_height = 0;
    m_maxDestWidth = 0;
    m_texelOffset = nullptr;
    m_firstColumn = nullptr;
    m_gathered = nullptr;
    m_segments = nullptr;
}

int CTextureCache::Build(const CDibImage* source, int maxDestWidth, int copyBytes)
{
    // Emptying first means that the early refusals below also leave an empty cache, and that a
    // rebuild does not leak the old tables.
    Destroy();
    int width = source->GetWidth();
    int height = source->GetHeight();
    if (source->m_bitsPerPixel != 24 || !source->GetBits() || maxDestWidth < 1 ||
        (copyBytes != 3 && copyBytes != 4))
        return 0;
    // Texels are read four bytes at a time; only the last one of the block's last row (the top
    // row) could take its fourth byte from beyond the block.
    if (source->m_lineBytes == 3 * width && IsLit(source->GetLinePtr(0) + 3 * (width - 1)))
        return 0;

    // These counts size the tables: joining runs never adds any, so total is enough for each
    // level, and widest bounds the segments gathered from one row.
    size_t total = 0;
    int widest = 1;
    for (int v = 0; v < height; ++v) {
        int inRow = 0;
        ScanRow(source->GetLinePtr(v), width, [&inRow](int, int) { ++inRow; });
        total += inRow;
        if (inRow > widest)
            widest = inRow;
    }
    // Run indices are ints.
    if (total > static_cast<size_t>(INT_MAX))
        return 0;
    int ok = 1;
    for (TEXEL_RUN_SET& level : m_levels) {
        // One entry more than there are rows, so that the last row's runs also end at rowStart[v +
        // 1].
        level.rowStart = Allocate<int>(static_cast<size_t>(height) + 1);
        level.runs = Allocate<TEXEL_RUN>(total);
        ok = ok && level.rowStart && level.runs;
    }
    m_texelOffset = Allocate<int>(static_cast<size_t>(maxDestWidth));
    // Indexed from the first visible texel to one past the last, so a source shown whole uses
    // indexes 0 to width.
    m_firstColumn = Allocate<int>(static_cast<size_t>(width) + 2);
    m_gathered = Allocate<unsigned char>(4 * static_cast<size_t>(maxDestWidth) + 1);
    m_segments = Allocate<TEXEL_RUN>(static_cast<size_t>(widest));
    if (!ok || !m_texelOffset || !m_firstColumn || !m_gathered || !m_segments) {
        Destroy();
        return 0;
    }

    TEXEL_RUN_SET& exact = m_levels[0];
    int count = 0;
    for (int v = 0; v < height; ++v) {
        exact.rowStart[v] = count;
        TEXEL_RUN* runs = exact.runs;
        ScanRow(source->GetLinePtr(v), width, [runs, &count](int first, int last) {
            runs[count++] = TEXEL_RUN{first, last};
        });
    }
    exact.rowStart[height] = count;
    // Each coarser level is joined from the exact runs, not from the level before it, so level 0
    // must be complete by now.
    for (int k = 1; k < TEXEL_RUN_LEVELS; ++k) {
        TEXEL_RUN_SET& level = m_levels[k];
        TEXEL_RUN* runs = level.runs;
        count = 0;
        for (int v = 0; v < height; ++v) {
            level.rowStart[v] = count;
            MergeRuns(exact.runs + exact.rowStart[v], exact.runs + exact.rowStart[v + 1],
                      TEXEL_RUN_GAPS[k], [runs, &count](TEXEL_RUN run) { runs[count++] = run; });
        }
        level.rowStart[height] = count;
    }
    // Set before BuildCopies, which takes the source, its size and the pixel size from these
    // members.
    m_source = source;
    m_sourceBits = source->GetBits();
    m_width = width;
    m_height = height;
    m_maxDestWidth = maxDestWidth;
    m_copyBytes = copyBytes;
    if (!BuildCopies()) {
        Destroy();
        return 0;
    }
    return 1;
}

// An empty cache has a null m_sourceBits and describes nothing. Only the block, size and depth are
// compared, so pixels redrawn in place go unnoticed here.
int CTextureCache::Describes(const CDibImage* source) const
{
    return m_source == source && m_sourceBits && m_sourceBits == source->GetBits() &&
           m_width == source->GetWidth() && m_height == source->GetHeight() &&
           source->m_bitsPerPixel == 24;
}

// Row j of the square with corners `side` apart shows source row j * (height - 1) / side, and
// column i texel i * (width - 1) / side: the mapping of the whole source onto an upright square
// (the quotients are not negative, so truncation is the floor the mapping steps).
const unsigned char* CTextureCache::CopySourceRow(int j, int side) const
{
    return m_source->GetLinePtr(static_cast<int>(static_cast<int64_t>(j) * (m_height - 1) / side));
}

void CTextureCache::CopyColumns(int side, ptrdiff_t* offsets) const
{
    // With m_width 9 and side 4, columns 0 to 4 show texels 0, 2, 4, 6 and 8, at offsets 0, 6, 12,
    // 18 and 24; the end columns land exactly on the first and last texel.
    for (int i = 0; i <= side; ++i)
        offsets[i] = 3 * static_cast<ptrdiff_t>(static_cast<int64_t>(i) * (m_width - 1) / side);
}

// Walks the runs of column i's texels (offsets[0..side]) of one copy row, lit ones joined across
// gaps of up to SCALED_RUN_GAP, calling found(first, last) for each.
template <typename FOUND>
void ScanCopyRow(const unsigned char* texels, const ptrdiff_t* offsets, int side, FOUND found)
{
    // While first > last, no run is open yet.
    int first = 0;
    int last = -1;
    for (int i = 0; i <= side; ++i) {
        if (!IsLit(texels + offsets[i]))
            continue;
        // With last at column 10, a lit column 26 leaves 15 black ones between and extends the
        // run; column 27 leaves 16, so the run is reported and another begins.
        if (first <= last && i - last - 1 > SCALED_RUN_GAP) {
            found(first, last);
            first = i;
        } else if (first > last) {
            first = i;
        }
        last = i;
    }
    if (first <= last)
        found(first, last);
}

// The runs of every row are counted first, then found again and their pixels copied.
int CTextureCache::BuildCopies()
{
    // At this side the longer axis is shown texel for column; a larger side would repeat texels. A
    // source of one texel gives 0, which counts as success without copies.
    int sides = (m_width > m_height ? m_width : m_height) - 1;
    m_copySides = sides < MAX_SCALED_SIDE ? sides : MAX_SCALED_SIDE;
    if (m_copySides < 1) {
        m_copySides = 0;
        return 1;
    }
    size_t rowCount = 0;
    for (int side = 1; side <= m_copySides; ++side)
        rowCount += static_cast<size_t>(side) + 1;
    m_copyRows = Allocate<SCALED_ROW>(rowCount);
    if (!m_copyRows)
        return 0;
    ptrdiff_t offsets[MAX_SCALED_SIDE + 1];
    size_t pixelBytes = 0;
    size_t runCount = 0;
    for (int side = 1; side <= m_copySides; ++side) {
        CopyColumns(side, offsets);
        for (int j = 0; j <= side; ++j)
            ScanCopyRow(CopySourceRow(j, side), offsets, side, [&](int first, int last) {
                ++runCount;
                pixelBytes += m_copyBytes * static_cast<size_t>(last - first + 1);
            });
    }
    m_copyRuns = Allocate<SCALED_RUN>(runCount);
    m_copyPixels = Allocate<unsigned char>(pixelBytes);
    // Tables already allocated are left to Build, which calls Destroy when this returns 0.
    if (!m_copyRuns || !m_copyPixels)
        return 0;
    unsigned char* out = m_copyPixels;
    SCALED_RUN* run = m_copyRuns;
    SCALED_ROW* row = m_copyRows;
    for (int side = 1; side <= m_copySides; ++side) {
        CopyColumns(side, offsets);
        // The rows of one copy lie back to back, so row j is found at m_copies[side][j]. Entry 0
        // stays null.
        m_copies[side] = row;
        for (int j = 0; j <= side; ++j, ++row) {
            const unsigned char* texels = CopySourceRow(j, side);
            row->runs = run;
            ScanCopyRow(texels, offsets, side, [&](int first, int last) {
                *run++ = SCALED_RUN{first, last, out};
                // Black columns inside a run are copied too, so that column i is always found i -
                // first pixels into the run.
                for (int i = first; i <= last; ++i, out += m_copyBytes) {
                    memcpy(out, texels + offsets[i], 3);
                    if (m_copyBytes == 4)
                        out[3] = 0;
                }
            });
            row->count = static_cast<int>(run - row->runs);
            // A row without lit columns gets 0..-1, which lets AddScaledCopy reject it by its
            // range alone.
            row->first = row->count ? row->runs[0].first : 0;
            row->last = row->count ? row->runs[row->count - 1].last : -1;
        }
    }
    return 1;
}
