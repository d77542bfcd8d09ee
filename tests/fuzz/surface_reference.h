// A plain second implementation of the surface library, for the fuzzer to compare against: every
// operation written out the slow, literal way, in 32-bit signed arithmetic exactly as the library
// was first defined. Where that arithmetic would leave the 32-bit range the old formulas give no
// answer; the reference then raises g_refOverflow and the fuzzer compares nothing for that call.
// Surfaces have the library's own block layout, so blocks compare byte for byte.
#ifndef KOVA_TESTS_FUZZ_SURFACE_REFERENCE_H
#define KOVA_TESTS_FUZZ_SURFACE_REFERENCE_H

#include <cstdint>
#include <vector>

// Raised by any reference computation that leaves the 32-bit range; the caller clears it.
extern int g_refOverflow;

struct REF_SURFACE {
    int bitsPerPixel;
    int lineBytes;
    int width;
    int height;
    std::vector<unsigned char> bits;  // empty when the surface is empty
};

struct REF_QUAD {
    int x[4];
    int y[4];
};

// The allocation Create would make, or -1 when it fails before allocating (refused depth, no
// words, no rows, or a row size that does not fit 32-bit fields).
int64_t RefCreateBlockBytes(int width, int height, int bitsPerPixel);

int RefCreate(REF_SURFACE* s, int width, int height, int bitsPerPixel);
void RefDestroy(REF_SURFACE* s);
int RefGetPixel(const REF_SURFACE* s, int x, int y, int* r, int* g, int* b);
int RefSetPixel(REF_SURFACE* s, int x, int y, int r, int g, int b);
int RefAddPixel(REF_SURFACE* s, int x, int y, int r, int g, int b);

void RefFillHLine(REF_SURFACE* s, int x0, int x1, int y, int r, int g, int b);
void RefAddHLine(REF_SURFACE* s, int x0, int x1, int y, int r, int g, int b);
void RefAddGradientHLine(REF_SURFACE* s, int x0, int x1, int y, int r0, int g0, int b0, int r1,
                         int g1, int b1);
void RefFillRect(REF_SURFACE* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefFillCircle(REF_SURFACE* s, int cx, int cy, int radius, int r, int g, int b);

// The stepper as first defined, all fields 32-bit.
struct REF_STEPPER {
    int yMajor, count, total, x, y, stepX, stepY, absDx, absDy, error;
};
void RefStepperInit(REF_STEPPER* st, int x0, int y0, int x1, int y1);
int RefStepperNext(REF_STEPPER* st, int* x, int* y);

void RefAddLine(REF_SURFACE* s, int x0, int y0, int x1, int y1, int r, int g, int b);
void RefAddGradientLine(REF_SURFACE* s, int x0, int y0, int x1, int y1, uint32_t color0,
                        uint32_t color1);

void RefAddTexturedQuad(REF_SURFACE* dest, const REF_QUAD* destQuad, const REF_SURFACE* src,
                        const REF_QUAD* srcQuad);
void RefAddTexturedSpan(REF_SURFACE* dest, int xa, int xb, int y, const REF_SURFACE* src, int ua,
                        int va, int ub, int vb);

#endif
