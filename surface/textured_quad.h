// Adds a quadrilateral of one surface onto a quadrilateral of another: scanline by scanline,
// sampling the nearest texel with truncation, no filtering and no perspective. Black source pixels
// add nothing.
#ifndef KOVA_SURFACE_TEXTURED_QUAD_H
#define KOVA_SURFACE_TEXTURED_QUAD_H

#include "surface/dib_image.h"

// Corners 0 to 3 in edge order (edges 0-1, 1-2, 2-3, 3-0), in the pixels of the surface the
// quadrilateral lies on. Destination corner i shows the source point of source corner i.
struct QUAD {
    int x0, y0;
    int x1, y1;
    int x2, y2;
    int x3, y3;
};

void AddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                     const QUAD* srcQuad);

class CTextureCache;
struct LIT_TILES;

// The same picture, sooner: with `cache` built from `src` as it is (with room for the
// destination's width), an upright rectangle mapped from an upright source rectangle passes over
// the black texels without reading them, and a small upright square showing the whole source is
// added from its scaled copy. A cache of another source, or none, is simply not used. With `lit`
// (a map of dest, see surface/lit_tiles.h) the tiles where lit texels were added are marked: those
// of the lit runs where the cache is used, the quadrilateral's rows and columns otherwise.
void AddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                     const QUAD* srcQuad, CTextureCache* cache, LIT_TILES* lit = nullptr);

// Adds row y of dest from column xa to xb (both included, either order), showing source point
// (ua, va) at xa and (ub, vb) at xb.
void AddTexturedSpan(CDibImage* dest, int xa, int xb, int y, const CDibImage* src, int ua, int va,
                     int ub, int vb);

#endif
