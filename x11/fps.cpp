#include "x11/fps.h"

#include <cstring>

#include "posix/fps_counter.h"

namespace {

// --fps: the counter, and the font and GC its lines are drawn with.
struct FPS_METER {
    Display* display;
    Window window;
    XFontStruct* font;
    GC gc;
    CFpsCounter counter;
};
FPS_METER g_fps;

}  // namespace

void StartFps(Display* display, Window window, double now)
{
    g_fps.display = display;
    g_fps.window = window;
    g_fps.font = XLoadQueryFont(display, "fixed");
    if (!g_fps.font)
        return;
    XGCValues v;
    v.font = g_fps.font->fid;
    v.foreground = 0xffffff;
    v.background = 0;
    g_fps.gc = XCreateGC(display, window, GCFont | GCForeground | GCBackground, &v);
    g_fps.counter.Start(now);
}

// Drawn over the frame's bottom left corner after every presentation.
void DrawFps(int presented, int height, double now)
{
    if (!g_fps.gc)
        return;
    g_fps.counter.Count(presented, now);
    int step = g_fps.font->ascent + g_fps.font->descent;
    int y = height - CFpsCounter::LINES * step - 4 + g_fps.font->ascent;
    for (int i = 0; i < CFpsCounter::LINES; ++i, y += step) {
        const char* line = g_fps.counter.Line(i);
        XDrawImageString(g_fps.display, g_fps.window, g_fps.gc, 6, y, line,
                         static_cast<int>(strlen(line)));
    }
}
