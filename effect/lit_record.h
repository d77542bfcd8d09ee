// What the frames lit, tile by tile (see surface/lit_tiles.h), as the stars are drawn: outside the
// tiles a frame records it is black. So clearing the tiles the frame before recorded leaves the
// bytes a whole clear would, and the pixels in which two frames differ lie in the tiles the one or
// the other recorded. The tiles are given as a few rectangles for displays that send what changed.
#ifndef KOVA_EFFECT_LIT_RECORD_H
#define KOVA_EFFECT_LIT_RECORD_H

#include "surface/dib_image.h"
#include "surface/lit_tiles.h"

// Rectangles in a frame's own coordinates (row 0 at the top), corners included, inside the frame,
// none overlapping another. With `whole` set nothing is known and the whole frame counts.
struct FRAME_BOXES {
    const PIXEL_RECT* boxes;
    int count;
    int whole;
};

class CLitRecord {
public:
    CLitRecord();
    ~CLitRecord();
    CLitRecord(const CLitRecord&) = delete;
    CLitRecord& operator=(const CLitRecord&) = delete;

    // For `frame`, black all over as a new one is. Without the memory for the maps (0) nothing is
    // recorded, and every frame is cleared and taken whole.
    int Start(const CDibImage* frame);
    void Stop();

    // 1 when the record is of `frame`'s block at its present size.
    int Describes(const CDibImage* frame) const;

    // The map the frame being drawn marks; null when nothing is recorded.
    LIT_TILES* Marks() { return m_maps[0] ? &m_marks : nullptr; }
    // Blacks out what the frame drawn last recorded (the whole frame when the record is not of
    // it); that frame becomes the frame before, and a new one starts, with nothing recorded.
    void Clear(CDibImage* frame);

    // The tiles of the frame being drawn (before = 0) or of the frame before (1), or of both
    // (GetChanged), as rectangles valid until the next such call or Clear, Start or Stop: runs of
    // tiles in a row, and rectangles of the same columns in successive rows joined into one. A
    // frame's own rectangles hold its tiles and no others (what the clear blacks out); for the
    // sending, runs are joined across JOIN_GAP clear tiles too, which costs less to send than
    // another rectangle.
    void Get(int before, const CDibImage* frame, FRAME_BOXES* out);
    void GetChanged(const CDibImage* frame, FRAME_BOXES* out);

    // The tile map of the frame being drawn (before = 0) or of the frame before (1), `Columns()`
    // bytes a tile row, `Rows()` rows; null when the record is not of `frame`.
    const unsigned char* Tiles(int before, const CDibImage* frame) const
    {
        return Describes(frame) ? m_maps[before ? 1 : 0] : nullptr;
    }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }

    static const int JOIN_GAP = 1;

    // Rectangles covering the tiles set in `a` or in `b` (null: none), `columns` x `rows` of a
    // frame of width x height, into `out` (room for one a tile), with `open` room for two tile
    // rows' worth of runs. Returns how many.
    static int MergeTiles(const unsigned char* a, const unsigned char* b, int columns, int rows,
                          int width, int height, int gap, PIXEL_RECT* out, int* open);

private:
    void Prefetch(CDibImage* frame, const unsigned char* tiles, int ty) const;
    // Into the rectangles of slot 0 (the frame being drawn), 1 (the one before) or 2 (both).
    void Take(int slot, const unsigned char* a, const unsigned char* b, const CDibImage* frame,
              FRAME_BOXES* out, int gap);

    const unsigned char* m_bits;
    int m_width;
    int m_height;
    int m_columns;
    int m_rows;
    // [0] the frame being drawn, [1] the one before.
    unsigned char* m_maps[2];
    LIT_TILES m_marks;
    PIXEL_RECT* m_boxes[3];
    int* m_open;
};

#endif
