// What of g_frame a display that keeps the frame it showed is sent after DrawFrame.
#ifndef KOVA_POSIX_SENT_BOXES_H
#define KOVA_POSIX_SENT_BOXES_H

#include <cstdint>

#include "effect/frame_boxes.h"

// The boxes in which the frame just drawn differs from the one before (effect/frame_boxes.h), or
// the whole frame as the one box *all when `whole` is set (the display lost what it showed, or
// --whole asks for it) or the changes are not known. Valid as GetChangedBoxes's and while *all is.
void PickSentBoxes(int whole, PIXEL_RECT* all, FRAME_BOXES* out);

// The pixels the boxes cover.
int64_t BoxPixels(const FRAME_BOXES& boxes);

#endif
