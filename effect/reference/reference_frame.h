// The frame of the star field drawn the literal way: the whole frame cleared pixel by pixel, every
// star's square through the reference textured quadrilateral, every core through the reference
// disc. What the fast frame cycle must reproduce byte for byte, and the benchmark's baseline. Not
// linked into the screen saver.
#ifndef KOVA_EFFECT_REFERENCE_REFERENCE_FRAME_H
#define KOVA_EFFECT_REFERENCE_REFERENCE_FRAME_H

#include "surface/dib_image.h"

// Each draws into `frame` (which should be g_screenWidth x g_screenHeight, 24-bit) from g_sprite
// and g_particles as they are; none moves the particles.
void RefClearFrame(CDibImage* frame);
void RefDrawGlows(CDibImage* frame);
void RefDrawCores(CDibImage* frame);
// Clear, glows, cores: the picture DrawFrame leaves in g_frame, before its motion.
void RefDrawFrame(CDibImage* frame);

#endif
