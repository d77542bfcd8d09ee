// --fps: the frames presented per second and the share of one core used, drawn over the bottom
// left corner of the window after every presentation, as XScreenSaver's hacks show them.
#ifndef KOVA_X11_FPS_H
#define KOVA_X11_FPS_H

#include <X11/Xlib.h>

#include "surface/dib_image.h"
#include "x11/present.h"

// Loads the font and starts counting at `now` (seconds on the monotonic clock); without the font
// nothing is ever drawn.
void StartFps(Display* display, Window window, double now);

// Counts `presented` frames (0 or 1) and draws the figures, worked out again once a second, over
// `frame` as `presenter` showed it; where the figures changed, the frame is sent again over the
// area the old and the new took, so that no character of the old is left.
void DrawFps(CPresenter* presenter, const CDibImage& frame, int presented, double now);

#endif
