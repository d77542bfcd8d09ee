// Which parts of g_frame the last frames may have lit, for displays that keep the frame they showed
// before and send only what changed: outside the boxes of a frame, that frame is black, so the
// pixels in which two frames differ lie in the boxes of the one or the other.
#ifndef KOVA_EFFECT_FRAME_BOXES_H
#define KOVA_EFFECT_FRAME_BOXES_H

#include "effect/lit_record.h"

// What the glows drawn on g_frame since it was last cleared lit, and what the frame before lit:
// kept by the frame cycle, which clears and marks it.
extern CLitRecord g_lit;

// After DrawFrame: the boxes of the frame just drawn (`drawn`) and of the frame drawn before it
// (`before`). The first frame after StartEffect has a `before` without boxes: the frame was black.
// Both stay valid until the next DrawFrame, ClearFrame or StopEffect.
void GetFrameBoxes(FRAME_BOXES* drawn, FRAME_BOXES* before);

// After DrawFrame: a few boxes holding every pixel in which the frame just drawn differs from the
// one before it (the first frame: from black), valid as GetFrameBoxes's.
void GetChangedBoxes(FRAME_BOXES* changed);

// After DrawFrame: the tile maps (surface/lit_tiles.h) of the frame just drawn and of the one
// before, `columns` tiles a row and `rows` rows, valid as GetFrameBoxes's. 0 when nothing is
// recorded and the whole frame counts.
int GetLitTiles(const unsigned char** drawn, const unsigned char** before, int* columns,
                int* rows);

#endif
