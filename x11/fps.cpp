#include "x11/fps.h"

#include <cstdio>
#include <cstring>

#include "posix/fps_counter.h"

namespace {

// --fps: the counter, the font and GC its lines are drawn with, and what was drawn last.
struct FPS_METER {
    Display* display;
    Window window;
    XFontStruct* font;
    GC gc;
    CFpsCounter counter;
    char shown[CFpsCounter::LINES][64];  // the lines as last drawn
    PIXEL_RECT box;                      // the area they covered
    int haveBox;
};
FPS_METER g_fps;

// The area the lines take in a frame `height` pixels high: their cells, from the top of the first
// to the bottom of the last, as wide as the longer.
PIXEL_RECT TextBox(int height)
{
    int step = g_fps.font->ascent + g_fps.font->descent;
    int width = 0;
    for (int i = 0; i < CFpsCounter::LINES; ++i) {
        const char* line = g_fps.counter.Line(i);
        int w = XTextWidth(g_fps.font, line, static_cast<int>(strlen(line)));
        width = w > width ? w : width;
    }
    int top = height - CFpsCounter::LINES * step - 4;
    return {6, top, 6 + width - 1, top + CFpsCounter::LINES * step - 1};
}

int Changed()
{
    for (int i = 0; i < CFpsCounter::LINES; ++i)
        if (strcmp(g_fps.shown[i], g_fps.counter.Line(i)) != 0)
            return 1;
    return 0;
}

}  // namespace

void StartFps(Display* display, Window window, double now)
{
    g_fps.display = display;
    g_fps.window = window;
    g_fps.font = XLoadQueryFont(display, "fixed");
    if (!g_fps.font)
        return;
    // White on black with every bit outside the colour masks set: in a window with alpha (an
    // ARGB visual) the text is as opaque as the frame.
    XWindowAttributes a;
    unsigned long colour = 0xffffff, opaque = 0;
    if (XGetWindowAttributes(display, window, &a) && a.visual) {
        colour = a.visual->red_mask | a.visual->green_mask | a.visual->blue_mask;
        unsigned long depth = a.depth >= 32 ? 0xffffffffUL : (1UL << a.depth) - 1;
        opaque = depth & ~colour;
    }
    XGCValues v;
    v.font = g_fps.font->fid;
    v.foreground = colour | opaque;
    v.background = opaque;
    g_fps.gc = XCreateGC(display, window, GCFont | GCForeground | GCBackground, &v);
    g_fps.counter.Start(now);
    g_fps.haveBox = 0;
    for (int i = 0; i < CFpsCounter::LINES; ++i)
        g_fps.shown[i][0] = 0;
}

namespace {

// Frames presented at a refresh are copied after the lines are drawn over the window: they go
// around the lines' cells (within `box`, TextBox's), as XDrawImageString fills them.
void KeepLines(CPresenter* presenter, const PIXEL_RECT& box)
{
    PIXEL_RECT lines[CFpsCounter::LINES];
    int step = g_fps.font->ascent + g_fps.font->descent;
    for (int i = 0; i < CFpsCounter::LINES; ++i) {
        const char* line = g_fps.counter.Line(i);
        int width = XTextWidth(g_fps.font, line, static_cast<int>(strlen(line)));
        lines[i] = {box.left, box.top + i * step, box.left + width - 1,
                    box.top + (i + 1) * step - 1};
    }
    presenter->Keep(lines, CFpsCounter::LINES);
}

}  // namespace

void DrawFps(CPresenter* presenter, const CDibImage& frame, int presented, double now)
{
    if (!g_fps.gc)
        return;
    g_fps.counter.Count(presented, now);
    int height = frame.GetHeight();
    // Only what changed is sent, so nothing else would clear the characters a shorter text no
    // longer covers: where it changed, the frame goes back over all that either text took.
    if (Changed()) {
        PIXEL_RECT box = TextBox(height);
        PIXEL_RECT area = box;
        if (g_fps.haveBox) {
            area.left = g_fps.box.left < box.left ? g_fps.box.left : box.left;
            area.top = g_fps.box.top < box.top ? g_fps.box.top : box.top;
            area.right = g_fps.box.right > box.right ? g_fps.box.right : box.right;
            area.bottom = g_fps.box.bottom > box.bottom ? g_fps.box.bottom : box.bottom;
        }
        if (area.left < 0)
            area.left = 0;
        if (area.top < 0)
            area.top = 0;
        if (area.right > frame.GetWidth() - 1)
            area.right = frame.GetWidth() - 1;
        if (area.bottom > height - 1)
            area.bottom = height - 1;
        if (area.left <= area.right && area.top <= area.bottom)
            presenter->Put(frame, &area, 1);
        KeepLines(presenter, box);
        g_fps.box = box;
        g_fps.haveBox = 1;
        for (int i = 0; i < CFpsCounter::LINES; ++i)
            snprintf(g_fps.shown[i], sizeof g_fps.shown[i], "%s", g_fps.counter.Line(i));
    } else if (presenter->Presents() && !presenter->Keeping()) {
        // An image made anew (a new size) keeps nothing yet.
        KeepLines(presenter, TextBox(height));
    }
    int step = g_fps.font->ascent + g_fps.font->descent;
    int y = height - CFpsCounter::LINES * step - 4 + g_fps.font->ascent;
    for (int i = 0; i < CFpsCounter::LINES; ++i, y += step) {
        const char* line = g_fps.counter.Line(i);
        XDrawImageString(g_fps.display, g_fps.window, g_fps.gc, 6, y, line,
                         static_cast<int>(strlen(line)));
    }
}
