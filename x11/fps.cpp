#include "x11/fps.h"

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

// --fps: frames presented and CPU used since the figures were last worked out.
struct FPS_METER {
    Display* display;
    Window window;
    XFontStruct* font;
    GC gc;
    double since;
    double cpuSince;
    int frames;
    char line[2][64];
};
FPS_METER g_fps;

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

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
    g_fps.since = now;
    g_fps.cpuSince = CpuSeconds();
    snprintf(g_fps.line[0], sizeof g_fps.line[0], "FPS:  ...");
    snprintf(g_fps.line[1], sizeof g_fps.line[1], "Load: ...");
}

// Frames presented per second and the share of one core used, worked out once a second and
// drawn over the frame's bottom left corner after every presentation.
void DrawFps(int presented, int height, double now)
{
    if (!g_fps.gc)
        return;
    g_fps.frames += presented;
    if (now - g_fps.since >= 1) {
        double cpu = CpuSeconds();
        double seconds = now - g_fps.since;
        snprintf(g_fps.line[0], sizeof g_fps.line[0], "FPS:  %.1f", g_fps.frames / seconds);
        snprintf(g_fps.line[1], sizeof g_fps.line[1], "Load: %.1f%%",
                 100 * (cpu - g_fps.cpuSince) / seconds);
        g_fps.since = now;
        g_fps.cpuSince = cpu;
        g_fps.frames = 0;
    }
    int step = g_fps.font->ascent + g_fps.font->descent;
    int y = height - 2 * step - 4 + g_fps.font->ascent;
    for (int i = 0; i < 2; ++i, y += step)
        XDrawImageString(g_fps.display, g_fps.window, g_fps.gc, 6, y, g_fps.line[i],
                         static_cast<int>(strlen(g_fps.line[i])));
}
