// What kova-wayland works out without a compositor: which parts of a frame a commit damages, how
// large a buffer an output needs, and when the pointer has moved far enough to end the showing.
#ifndef KOVA_WAYLAND_DAMAGE_H
#define KOVA_WAYLAND_DAMAGE_H

#include <cstddef>

#include "effect/lit_record.h"

// The damage told to the compositor is what differs from the frame the surface showed before,
// whichever buffer held it, taken in bands of DAMAGE_BAND_ROWS tile rows with runs joined across
// DAMAGE_GAP clear tiles: for headless sway each rectangle costs a pass over the surfaces below
// it, more than black pixels do (at 1920 x 1080 runs joined across one tile cost it 5 % of a core,
// across 64 tiles 3 %, and bands of two tile rows less again than one or four; see
// docs/performance.md).
const int DAMAGE_GAP = 64;
const int DAMAGE_BAND_ROWS = 2;

// Room for the rectangles of a width x height frame's damage: one a tile, and MergeTiles's
// working room, made once for a frame size.
class CDamageRoom {
public:
    CDamageRoom()
        : m_boxes(nullptr), m_open(nullptr), m_band(nullptr), m_live(nullptr), m_columns(0),
          m_rows(0)
    {
    }
    ~CDamageRoom() { Stop(); }
    CDamageRoom(const CDamageRoom&) = delete;
    CDamageRoom& operator=(const CDamageRoom&) = delete;

    int Start(int columns, int rows);
    void Stop();
    // The rectangles covering the tiles lit in `now` or in `then`, in bands of `bandRows` tile
    // rows: in each band the runs of the columns lit in any of its rows, joined across `gap` clear
    // columns, a run of the band above continued where it spans the same columns. Their number;
    // valid until the next call.
    int Bands(const unsigned char* now, const unsigned char* then, int width, int height,
              int bandRows, int gap);
    const PIXEL_RECT* Rects() const { return m_boxes; }

private:
    PIXEL_RECT* m_boxes;
    int* m_open;
    unsigned char* m_band;  // a band's tile rows taken together
    int* m_live;            // Bands's rectangles open in a band and in the band above
    int m_columns;
    int m_rows;
};

// The pixels of `boxes` (corners included), overlaps counted twice.
long BoxPixels(const PIXEL_RECT* boxes, int count);

// The device pixels of `logical` surface pixels at a fractional scale of `scale120` / 120,
// rounded half away from zero, as wp_fractional_scale_v1 asks.
int DeviceSide(int logical, int scale120);

// How far the pointer may wander from where it entered the surface, in logical pixels on either
// axis, before it counts as moved: jitter of a resting hand or a table's knock stays within it.
const double POINTER_SLACK = 8;

// Where the pointer entered, and whether it has since gone past POINTER_SLACK on an axis.
class CPointerTravel {
public:
    CPointerTravel() : m_x(0), m_y(0), m_inside(0) {}
    void Enter(double x, double y)
    {
        m_x = x;
        m_y = y;
        m_inside = 1;
    }
    void Leave() { m_inside = 0; }
    // 1 when (x, y) lies more than POINTER_SLACK from the entry point on either axis. A motion
    // without an entry first is taken as the entry.
    int Moved(double x, double y);

private:
    double m_x;
    double m_y;
    int m_inside;
};

#endif
