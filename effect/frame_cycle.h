// Turns the particle field into pictures: starts the effect, draws one frame per timer tick into
// g_frame and hands it to the display, and frees the surfaces at the end.
#ifndef KOVA_EFFECT_FRAME_CYCLE_H
#define KOVA_EFFECT_FRAME_CYCLE_H

#include <cstdint>

#include "effect/glow_sprite.h"
#include "effect/lit_record.h"
#include "surface/dib_image.h"

// The frame being drawn (g_screenWidth x g_screenHeight, 24-bit or attached, once started). It and
// the glow sprite (g_sprite) belong to the frame cycle while the effect runs: a frame clears only
// what the frame before it drew, and the stars are drawn with the lit texels the sprite had at the
// start, so neither surface may be drawn on from outside between StartEffect and StopEffect.
extern CDibImage g_frame;

// Seeds the generator from the millisecond clock, then as StartEffectSeeded.
void StartEffect();
// Creates the frame at the drawing-area size, builds the sprite, spawns the particles: the sprite
// takes the first 900 draws after `seed`, the particles the next 1000.
void StartEffectSeeded(uint32_t seed);
// The same with g_frame attached to `bits` (see CDibImage::Attach: 32 bits a pixel, top-down,
// rows `lineBytes` apart, the drawing-area size), for a display that shows that block as it is.
// The frames hold the very channels of the 24-bit ones. StopEffect lets go of the block.
void StartEffectInto(uint32_t seed, unsigned char* bits, int lineBytes);
// Draws the particles where they are into g_frame (all glows, then all cores), then moves them:
// a frame shows the positions from before its own motion. It is ClearFrame, DrawGlows, DrawCores
// and AdvanceParticles in that order.
void DrawFrame();
// DrawFrame's picture, without the motion, on `frame` with `lit` in place of g_frame and g_lit,
// for a display that draws each frame straight into the buffer it shows next, taking turns
// between several: `frame` is attached to a block of g_frame's size (as StartEffectInto's), `lit`
// records what that block holds (started on it when it was black). Clearing that record's tiles
// leaves the block black, so the picture drawn is the one DrawFrame would draw; afterwards `lit`
// records it, and as the frame before the one the block held.
void DrawPictureOn(CDibImage* frame, CLitRecord* lit);
// The steps of DrawFrame, one by one, for measuring them: g_frame made black; every particle's
// sprite added onto its square; every particle's black core.
void ClearFrame();
void DrawGlows();
void DrawCores();
// DrawFrame, then copies g_frame to the device context `hdc` as a bottom-up 24-bit bitmap.
void RenderFrame(void* hdc);
// Frees both surfaces; the particles stay as they are.
void StopEffect();

#endif
