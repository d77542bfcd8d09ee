#include "posix/sent_boxes.h"

#include "effect/frame_cycle.h"

void PickSentBoxes(int whole, PIXEL_RECT* all, FRAME_BOXES* out)
{
    GetChangedBoxes(out);
    if (!whole && !out->whole)
        return;
    *all = {0, 0, g_frame.GetWidth() - 1, g_frame.GetHeight() - 1};
    out->boxes = all;
    out->count = 1;
    out->whole = 1;
}

int64_t BoxPixels(const FRAME_BOXES& boxes)
{
    int64_t pixels = 0;
    for (int i = 0; i < boxes.count; ++i) {
        const PIXEL_RECT& b = boxes.boxes[i];
        pixels += static_cast<int64_t>(b.right - b.left + 1) * (b.bottom - b.top + 1);
    }
    return pixels;
}
