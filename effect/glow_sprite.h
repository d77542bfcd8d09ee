// The one picture every star is drawn with: a soft glow, a spray of faint rays, a black core. Built
// once at the start into g_sprite, sized from the drawing area's height.
#ifndef KOVA_EFFECT_GLOW_SPRITE_H
#define KOVA_EFFECT_GLOW_SPRITE_H

#include "surface/dib_image.h"

extern CDibImage g_sprite;

// Draws g_sprite, side = g_screenHeight / 5 pixels square, in the colour (red, green, blue) at
// full intensity. Makes 900 random draws; below a height of 5 it leaves g_sprite empty and draws
// nothing, and it does the same when the surface cannot be created.
void BuildGlowSprite(double red, double green, double blue);

// The glow without rays or core: every pixel of `sprite` within `radius` of (c, c) set to the
// colour scaled by (1 - t^2)^2, t = distance / radius; the others untouched.
void FillGlow(CDibImage* sprite, int c, double radius, double red, double green, double blue);

// The rays' colour, a thirtieth of (red, green, blue), packed 0x00BBGGRR.
uint32_t RayColor(double red, double green, double blue);

#endif
