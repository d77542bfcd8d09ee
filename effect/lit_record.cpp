/*
 * Keeps two byte maps of lit tiles, one for the frame being drawn and one for the frame before,
 * and uses them to black out only what was lit and to list the lit areas as rectangles. Start ties
 * the record to one pixel block; Clear then opens each new frame by wiping the tiles of the last
 * one and swapping the maps. Get and GetChanged pass one map or both through MergeTiles, which,
 * like the clearing, walks each tile row with NextRun. When Describes finds another block or size,
 * the whole frame counts instead.
 */
#include "effect/lit_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "surface/pixel_math.h"

namespace {

// The next run of set tiles in row `a` (or `b`) from column t on, joined across up to `gap` clear
// ones: columns *first..*last. 0 when there is none.
int NextRun(const unsigned char* a, const unsigned char* b, int columns, int gap, int t,
            int* first, int* last)
{
    // Most tiles are clear: eight at a time.
    for (; t + 8 <= columns; t += 8) {
        uint64_t wa, wb = 0;
        // Copied, not read through a cast pointer, because a + t need not be aligned for a 64-bit
        // load.
        memcpy(&wa, a + t, 8);
        if (b)
            memcpy(&wb, b + t, 8);
        if (wa | wb)
            break;
    }
    // Finds the exact tile within the eight that stopped the loop above, or tries the fewer than
    // eight left at the end of the row.
    while (t < columns && !(a[t] | (b ? b[t] : 0)))
        ++t;
    if (t >= columns)
        return 0;
    *first = t;
    int end = t;  // the last set tile
    // t - end - 1 is the number of clear tiles since the last set one. With gap 1, the tiles 1 0 1
    // 0 0 1 give the run 0..2: the two clear tiles after column 2 end it, and the next call finds
    // column 5.
    for (++t; t < columns && t - end - 1 <= gap; ++t)
        if (a[t] | (b ? b[t] : 0))
            end = t;
    *last = end;
    return 1;
}

}  // namespace

CLitRecord::CLitRecord()
    : m_bits(nullptr), m_width(0), m_height(0), m_columns(0), m_rows(0), m_maps(), m_marks(),
      m_boxes(), m_open(nullptr)
{
}

CLitRecord::~CLitRecord()
{
    Stop();
}

// Freeing null does nothing, so this also tidies up after a Start that got only part of its
// memory. Every pointer is reset, so the destructor can run it again after an explicit Stop.
void CLitRecord::Stop()
{
    std::free(m_maps[0]);
    std::free(m_maps[1]);
    for (PIXEL_RECT*& boxes : m_boxes) {
        std::free(boxes);
        boxes = nullptr;
    }
    std::free(m_open);
    m_maps[0] = m_maps[1] = nullptr;
    m_open = nullptr;
    m_marks = LIT_TILES{nullptr, 0};
    // Only forgotten, not freed: the block belongs to the frame.
    m_bits = nullptr;
    m_width = m_height = m_columns = m_rows = 0;
}

int CLitRecord::Start(const CDibImage* frame)
{
    Stop();
    if (!frame->GetBits())
        return 0;
    // Rounded up, so that a partly filled tile at the right or bottom edge has its entry in the
    // map.
    m_columns = (frame->GetWidth() + LIT_TILE_WIDTH - 1) >> LIT_TILE_SHIFT_X;
    m_rows = (frame->GetHeight() + LIT_TILE_HEIGHT - 1) >> LIT_TILE_SHIFT_Y;
    size_t tiles = static_cast<size_t>(m_columns) * m_rows;
    // Zeroed, which matches a frame that is still black: no tile is lit.
    m_maps[0] = static_cast<unsigned char*>(std::calloc(tiles, 1));
    m_maps[1] = static_cast<unsigned char*>(std::calloc(tiles, 1));
    int ok = m_maps[0] && m_maps[1];
    for (PIXEL_RECT*& boxes : m_boxes) {
        // One rectangle a tile is room enough, since every new rectangle starts with a run of at
        // least one tile.
        boxes = static_cast<PIXEL_RECT*>(std::malloc(tiles * sizeof(PIXEL_RECT)));
        ok = ok && boxes;
    }
    // Two halves of columns + 1 entries, three ints each: 10 columns take 66 ints, and the second
    // half starts at 33.
    m_open = static_cast<int*>(std::malloc(6 * (static_cast<size_t>(m_columns) + 1) * sizeof(int)));
    if (!ok || !m_open) {
        Stop();
        return 0;
    }
    // Set only once all the memory is there, because Describes takes a null m_bits to mean that
    // nothing is recorded.
    m_bits = frame->GetBits();
    m_width = frame->GetWidth();
    m_height = frame->GetHeight();
    m_marks = LIT_TILES{m_maps[0], m_columns};
    return 1;
}

int CLitRecord::Describes(const CDibImage* frame) const
{
    return m_bits && m_bits == frame->GetBits() && m_width == frame->GetWidth() &&
           m_height == frame->GetHeight();
}

// The frame's lines under the set tiles of tile row ty (its map row `tiles`), asked for ahead of
// their clearing: the runs are narrow, and each of their rows would otherwise wait for its lines.
void CLitRecord::Prefetch(CDibImage* frame, const unsigned char* tiles, int ty) const
{
    if (!PREFETCH_ISSUED)
        return;
    int bytes = frame->PixelBytes();
    int top = ty << LIT_TILE_SHIFT_Y;
    // The last tile row can reach below the frame. The loop takes line addresses itself, so the
    // limits are cut to the frame first.
    int bottom = top + LIT_TILE_HEIGHT - 1 < m_height ? top + LIT_TILE_HEIGHT - 1 : m_height - 1;
    int first, last;
    for (int t = 0; NextRun(tiles, nullptr, m_columns, 0, t, &first, &last); t = last + 1) {
        int left = first << LIT_TILE_SHIFT_X;
        int right = ((last + 1) << LIT_TILE_SHIFT_X) - 1 < m_width ? ((last + 1) << LIT_TILE_SHIFT_X) - 1
                                                                 : m_width - 1;
        for (int y = top; y <= bottom; ++y)
            PrefetchForWriting(frame->GetLinePtr(y) + bytes * static_cast<ptrdiff_t>(left),
                               bytes * static_cast<size_t>(right - left + 1));
    }
}

void CLitRecord::Clear(CDibImage* frame)
{
    if (!Describes(frame)) {
        frame->FillRect(0, 0, frame->GetWidth() - 1, frame->GetHeight() - 1, 0, 0, 0);
        return;
    }
    const unsigned char* row = m_maps[0];
    Prefetch(frame, row, 0);
    for (int ty = 0; ty < m_rows; ++ty, row += m_columns) {
        // Asked for one tile row ahead, so the lines have time to arrive while row ty is cleared;
        // row 0 was asked for before the loop.
        if (ty + 1 < m_rows)
            Prefetch(frame, row + m_columns, ty + 1);
        int top = ty << LIT_TILE_SHIFT_Y;
        int bottom = top + LIT_TILE_HEIGHT - 1;
        int first, last;
        for (int t = 0; NextRun(row, nullptr, m_columns, 0, t, &first, &last); t = last + 1)
            frame->FillRect(first << LIT_TILE_SHIFT_X, top,
                            ((last + 1) << LIT_TILE_SHIFT_X) - 1, bottom, 0, 0, 0);
    }
    // Only after the loop, which still reads this map. It becomes the map of the frame before, and
    // the older one is emptied for reuse.
    unsigned char* drawn = m_maps[0];
    m_maps[0] = m_maps[1];
    m_maps[1] = drawn;
    memset(m_maps[0], 0, static_cast<size_t>(m_columns) * m_rows);
    // Must follow the swap, or the next glows would be marked in the map of the frame before.
    m_marks.tiles = m_maps[0];
}

// Goes down the tile rows and lengthens a rectangle when the next row has a run with exactly the
// same first and last column; any other run starts a new one. Runs 2..4, 2..4 and 2..5 in
// successive rows give two rectangles, the first two tile rows high.
int CLitRecord::MergeTiles(const unsigned char* a, const unsigned char* b, int columns, int rows,
                           int width, int height, int gap, PIXEL_RECT* out, int* open)
{
    // Per open rectangle of the row above: its first and last tile column and its index; the
    // rows above and this one take turns in the two halves of `open`.
    int* above = open;
    int* here = open + 3 * (columns + 1);
    int aboveCount = 0;
    int count = 0;
    for (int ty = 0; ty < rows; ++ty) {
        const unsigned char* rowA = a + static_cast<ptrdiff_t>(ty) * columns;
        const unsigned char* rowB = b ? b + static_cast<ptrdiff_t>(ty) * columns : nullptr;
        int top = ty << LIT_TILE_SHIFT_Y;
        int bottom = top + LIT_TILE_HEIGHT - 1 < height ? top + LIT_TILE_HEIGHT - 1 : height - 1;
        int hereCount = 0;
        int k = 0;  // the first rectangle above that may still continue
        int first, last;
        for (int t = 0; NextRun(rowA, rowB, columns, gap, t, &first, &last); t = last + 1) {
            // Runs come left to right in both rows, so a rectangle above that ends before this run
            // cannot match a later one either, and k never has to go back.
            while (k < aboveCount && above[3 * k + 1] < first)
                ++k;
            int index;
            if (k < aboveCount && above[3 * k] == first && above[3 * k + 1] == last) {
                index = above[3 * k + 2];
                out[index].bottom = bottom;
                ++k;
            } else {
                index = count++;
                int right = ((last + 1) << LIT_TILE_SHIFT_X) - 1;
                out[index] = PIXEL_RECT{first << LIT_TILE_SHIFT_X, top,
                                        right < width ? right : width - 1, bottom};
            }
            here[3 * hereCount] = first;
            here[3 * hereCount + 1] = last;
            here[3 * hereCount + 2] = index;
            ++hereCount;
        }
        // Only this row's runs stay open; a rectangle it did not continue is finished and remains
        // in `out` as it is.
        int* swap = above;
        above = here;
        here = swap;
        aboveCount = hereCount;
    }
    return count;
}

// Each slot has its own array, so the boxes of both frames and the changed ones can be held at
// once. m_open is shared, as it is needed only during the merge.
void CLitRecord::Take(int slot, const unsigned char* a, const unsigned char* b,
                      const CDibImage* frame, FRAME_BOXES* out, int gap)
{
    out->whole = !Describes(frame);
    out->boxes = out->whole ? nullptr : m_boxes[slot];
    out->count = out->whole ? 0
                            : MergeTiles(a, b, m_columns, m_rows, m_width, m_height, gap,
                                         m_boxes[slot], m_open);
}

void CLitRecord::Get(int before, const CDibImage* frame, FRAME_BOXES* out)
{
    Take(before ? 1 : 0, m_maps[before ? 1 : 0], nullptr, frame, out, 0);
}

void CLitRecord::GetChanged(const CDibImage* frame, FRAME_BOXES* out)
{
    Take(2, m_maps[0], m_maps[1], frame, out, JOIN_GAP);
}
