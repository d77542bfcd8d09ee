// The size of the area the effect draws on. The saver window sets it before the effect starts
// (16-bit, as the window stores its rectangle); the effect reads it sign-extended.
#ifndef KOVA_EFFECT_DRAWING_AREA_H
#define KOVA_EFFECT_DRAWING_AREA_H

extern short g_screenWidth;
extern short g_screenHeight;

#endif
