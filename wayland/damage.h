// What kova-wayland works out without a compositor: which parts of a buffer are stale, how they
// are brought up to date, how large a buffer an output needs, and when the pointer has moved far
// enough to end the showing.
#ifndef KOVA_WAYLAND_DAMAGE_H
#define KOVA_WAYLAND_DAMAGE_H

#include "effect/lit_record.h"

// The pixels in which the frame drawn last differs from what a buffer held when it was last
// shown: the changed boxes of every frame drawn since, or the whole frame. Without allocation;
// past MAX_BOXES boxes, or once the boxes hold more pixels than the frame (the boxes of
// successive frames overlap), the whole frame counts, which then costs less than the boxes would.
class CBufferDamage {
public:
    CBufferDamage() : m_count(0), m_whole(1), m_pixels(0) {}

    void SetWhole()
    {
        m_whole = 1;
        m_count = 0;
        m_pixels = 0;
    }
    // The changed boxes of a frame just drawn, of `framePixels` pixels in all.
    void Add(const FRAME_BOXES& changed, long framePixels);
    // The buffer holds the frame drawn last.
    void Clear()
    {
        m_whole = 0;
        m_count = 0;
        m_pixels = 0;
    }

    int IsWhole() const { return m_whole; }
    int IsClean() const { return !m_whole && m_count == 0; }
    const PIXEL_RECT* Boxes() const { return m_boxes; }
    int Count() const { return m_count; }

    static const int MAX_BOXES = 4096;

private:
    PIXEL_RECT m_boxes[MAX_BOXES];
    int m_count;
    int m_whole;
    long m_pixels;  // in the boxes, overlaps counted twice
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
