// Which parts of g_frame the last frames may have lit, for displays that keep the frame they showed
// before and send only what changed: outside the boxes of a frame, that frame is black, so the
// pixels in which two frames differ lie in the boxes of the one or the other.
#ifndef KOVA_EFFECT_FRAME_BOXES_H
#define KOVA_EFFECT_FRAME_BOXES_H

#include "surface/dib_image.h"

// Boxes in the frame's own coordinates (row 0 at the top), corners included, each inside the frame;
// they may overlap. With `whole` set nothing is known and the whole frame counts.
struct FRAME_BOXES {
    const PIXEL_RECT* boxes;
    int count;
    int whole;
};

// After DrawFrame: the boxes of the frame just drawn (`drawn`) and of the frame drawn before it
// (`before`). The first frame after StartEffect has a `before` without boxes: the frame was black.
// Both stay valid until the next DrawFrame, ClearFrame or StopEffect.
void GetFrameBoxes(FRAME_BOXES* drawn, FRAME_BOXES* before);

#endif
