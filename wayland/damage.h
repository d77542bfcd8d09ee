// What kova-wayland works out without a compositor: which parts of a buffer are stale, how they
// are brought up to date, how large a buffer an output needs, and when the pointer has moved far
// enough to end the showing.
#ifndef KOVA_WAYLAND_DAMAGE_H
#define KOVA_WAYLAND_DAMAGE_H

#include <cstddef>

#include "effect/lit_record.h"

// Which tiles (surface/lit_tiles.h) the frame a buffer holds has lit. Outside its tiles a frame
// is black, so a buffer is brought to a later frame by the tiles lit in either of the two: those
// of the frames in between do not count, though the buffer missed them.
class CHeldTiles {
public:
    CHeldTiles() : m_tiles(nullptr), m_bytes(0), m_known(0) {}
    ~CHeldTiles() { Stop(); }
    CHeldTiles(const CHeldTiles&) = delete;
    CHeldTiles& operator=(const CHeldTiles&) = delete;

    // For maps of `bytes` bytes, nothing known of the buffer yet. 1, or 0 without the memory.
    int Start(size_t bytes);
    void Stop();
    // The buffer's pixels are not known (new, or written otherwise): it takes a whole frame.
    void Forget() { m_known = 0; }
    int Known() const { return m_known; }
    const unsigned char* Tiles() const { return m_tiles; }
    // The buffer now holds the frame whose map is `tiles`.
    void Took(const unsigned char* tiles);

private:
    unsigned char* m_tiles;
    size_t m_bytes;
    int m_known;
};

// Runs of lit tiles are joined across this many clear ones for the copy: another rectangle costs
// more than a few tiles copied.
const int COPY_GAP = CLitRecord::JOIN_GAP;
// And across this many for the damage told to the compositor, which is what differs from the frame
// the surface showed before, whichever buffer held it: there each rectangle costs a pass
// over the surfaces below it, more than black pixels do (headless sway drew the stars at 1920 x
// 1080 for 5 % of a core with the copy's rectangles, 3 % with these; 2 % damaging every pixel).
const int DAMAGE_GAP = 64;

// Room for the rectangles that bring a buffer of a width x height frame up to date: one a tile,
// and MergeTiles's working room, made once for a frame size.
class CCatchUpRoom {
public:
    CCatchUpRoom() : m_boxes(nullptr), m_open(nullptr), m_columns(0), m_rows(0) {}
    ~CCatchUpRoom() { Stop(); }
    CCatchUpRoom(const CCatchUpRoom&) = delete;
    CCatchUpRoom& operator=(const CCatchUpRoom&) = delete;

    int Start(int columns, int rows);
    void Stop();
    // The rectangles covering the tiles lit in `now` or in `then` (or what `held` holds), runs
    // joined across `gap` clear tiles; their number. Valid until the next call.
    int Boxes(const unsigned char* now, const unsigned char* then, int width, int height, int gap);
    int Boxes(const unsigned char* now, const CHeldTiles& held, int width, int height, int gap)
    {
        return Boxes(now, held.Tiles(), width, height, gap);
    }
    const PIXEL_RECT* Rects() const { return m_boxes; }

private:
    PIXEL_RECT* m_boxes;
    int* m_open;
    int m_columns;
    int m_rows;
};

// Copies the pixels of `boxes` (corners included, inside a width x height picture) from one
// block of 4-byte pixels to another of the same layout, rows `lineBytes` apart. Returns the
// number of pixels copied, overlaps counted twice.
long CopyBoxes(const unsigned char* from, unsigned char* to, int lineBytes, const PIXEL_RECT* boxes,
               int count);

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
