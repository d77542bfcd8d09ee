// The drawing operations of the surface library written the slow, literal way: one public pixel
// operation per pixel, one division per ramp or texel coordinate, no tables and no wide stores. The
// fast operations in surface/ are tested against these byte for byte, and the benchmark times
// them as its baseline. Not linked into the screen saver.
//
// Arithmetic is exact wherever the library's is: products that could leave 32 bits are formed
// wide, so the two agree on every argument, not only on the ones the effect passes.
#ifndef KOVA_SURFACE_REFERENCE_REFERENCE_SURFACE_H
#define KOVA_SURFACE_REFERENCE_REFERENCE_SURFACE_H

#include <cstdint>

#include "surface/dib_image.h"
#include "surface/textured_quad.h"

void RefFillHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b);
void RefAddHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b);
void RefAddGradientHLine(CDibImage* s, int x0, int x1, int y, int r0, int g0, int b0, int r1,
                         int g1, int b1);
void RefFillRect(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefFillCircle(CDibImage* s, int cx, int cy, int radius, int r, int g, int b);

void RefAddLine(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefAddGradientLine(CDibImage* s, int x0, int y0, int x1, int y1, uint32_t color0,
                        uint32_t color1);

void RefAddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                        const QUAD* srcQuad);
void RefAddTexturedSpan(CDibImage* dest, int xa, int xb, int y, const CDibImage* src, int ua,
                        int va, int ub, int vb);

#endif
