// The surface library written a second time, the slow, literal way: its own pixel access, its own
// line stepper, one division per ramp or texel coordinate, no tables and no wide stores; nothing
// of the library is called but the fields of a CDibImage. The fast operations in surface/ are
// tested against these byte for byte (the agreement tests, the fuzzer, the sanitizer runs), and
// the benchmark times them as its baseline. Not linked into the screen saver.
//
// Arithmetic is exact wherever the library's is: products that could leave 32 bits are formed
// wide, so the two agree on every argument, not only on the ones the effect passes.
#ifndef KOVA_SURFACE_REFERENCE_REFERENCE_SURFACE_H
#define KOVA_SURFACE_REFERENCE_REFERENCE_SURFACE_H

#include <cstdint>

#include "surface/dib_image.h"
#include "surface/textured_quad.h"

// What Create makes of these arguments: the bytes of its block, rows padded to whole 32-bit words;
// REF_REFUSED_DEPTH for a depth it does not take, which leaves the surface as it was; or
// REF_REFUSED_SIZE when it empties the surface and refuses before allocating (no words or no rows,
// or a row whose size in bits does not fit the surface's 32-bit fields).
enum { REF_REFUSED_SIZE = -1, REF_REFUSED_DEPTH = -2 };
int64_t RefCreateBlockBytes(int width, int height, int bitsPerPixel);

// The single pixels of 24-bit surfaces and of 32-bit attached ones.
int RefGetPixel(const CDibImage* s, int x, int y, int* r, int* g, int* b);
int RefSetPixel(CDibImage* s, int x, int y, int r, int g, int b);
int RefAddPixel(CDibImage* s, int x, int y, int r, int g, int b);

void RefFillHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b);
void RefAddHLine(CDibImage* s, int x0, int x1, int y, int r, int g, int b);
void RefAddGradientHLine(CDibImage* s, int x0, int x1, int y, int r0, int g0, int b0, int r1,
                         int g1, int b1);
void RefFillRect(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefFillCircle(CDibImage* s, int cx, int cy, int radius, int r, int g, int b);

// The points of a segment as the stepper defines them, start point first, end point last; the
// differences and the error are 64-bit, so any two int points can be walked.
struct REF_STEPPER {
    int yMajor;
    int64_t count, total, x, y, stepX, stepY, absDx, absDy, error;
};
void RefStepperInit(REF_STEPPER* st, int x0, int y0, int x1, int y1);
int RefStepperNext(REF_STEPPER* st, int* x, int* y);

void RefAddLine(CDibImage* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefAddGradientLine(CDibImage* s, int x0, int y0, int x1, int y1, uint32_t color0,
                        uint32_t color1);

void RefAddTexturedQuad(CDibImage* dest, const QUAD* destQuad, const CDibImage* src,
                        const QUAD* srcQuad);
void RefAddTexturedSpan(CDibImage* dest, int xa, int xb, int y, const CDibImage* src, int ua,
                        int va, int ub, int vb);

#endif
