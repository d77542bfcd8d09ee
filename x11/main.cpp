// kova: the star field as an XScreenSaver hack. Picks its window the way the bundled hacks do,
// draws the effect's frames at the window's size and puts what changed into the window once per
// tick, paced against an absolute clock; SIGTERM, SIGINT, SIGHUP (posix/ending.h), the window going
// away and, in a window of its own, q, Escape or the close button end it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "cli/option_reader.h"
#include "cli/standard_output.h"
#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/platform.h"
#include "posix/clock.h"
#include "posix/ending.h"
#include "posix/pacing.h"
#include "posix/run_stats.h"
#include "posix/sent_boxes.h"
#include "posix/wait.h"
#include "x11/fps.h"
#include "x11/options.h"
#include "x11/present.h"
#include "x11/window_choice.h"
#include "x11/x_errors.h"
#include "x11/xscreensaver_list.h"

namespace {

Display* g_display;
Window g_window;
int g_ownWindow;        // the window is ours: it may end the program, and gets key presses
Atom g_deleteWindow;    // WM_DELETE_WINDOW
CPresenter g_presenter;

// What is shown: the size the effect runs at, whether it runs at all, and how far it has come.
struct SHOWING {
    int width;
    int height;
    int running;    // 0: the window is black and stays so until its size changes
    int frame;      // frames drawn since the effect started at this size
    int whole;      // the next presentation sends the whole frame
    int resized;    // a new size is waiting to be taken
    int quit;
};
SHOWING g_show;

CRunStats g_stats;

// Run by the handler that ends the process on a signal.
void RemoveSegment()
{
    int segment = g_segmentToRemove;
    if (segment >= 0)
        shmctl(segment, IPC_RMID, nullptr);
}

int Fail(const std::string& message)
{
    fprintf(stderr, "kova: %s\n", message.c_str());
    return 1;
}

// Black all over, in the window's own colormap, for when nothing can be drawn.
void PaintBlack(const XWindowAttributes& a)
{
    XColor black = {};
    if (!XAllocColor(g_display, a.colormap, &black))
        black.pixel = 0;
    GC gc = XCreateGC(g_display, g_window, 0, nullptr);
    XSetForeground(g_display, gc, black.pixel);
    XFillRectangle(g_display, g_window, gc, 0, 0, a.width, a.height);
    XFreeGC(g_display, gc);
    XFlush(g_display);
}

// Starts the effect over at the window's present size. Returns 0 when it cannot run there; the
// window is then black and the reason is on standard error.
int StartShowing(const HACK_OPTIONS& o)
{
    StopEffect();
    g_presenter.Destroy();
    g_show.running = 0;
    g_show.frame = 0;
    g_show.whole = 1;
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_display, g_window, &a))
        return 0;
    g_show.width = a.width;
    g_show.height = a.height;
    if (a.c_class == InputOnly) {
        // It has no pixels to draw on, not even black ones.
        char id[32];
        snprintf(id, sizeof id, "0x%lx", g_window);
        Fail(std::string("window ") + id + " is an input-only window, which cannot be drawn on");
        return 0;
    }
    std::string error;
    if (a.width > MAX_SIDE || a.height > MAX_SIDE) {
        error = "the window is " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                ", larger than 32767 on a side";
    } else {
        g_screenWidth = static_cast<short>(a.width);
        g_screenHeight = static_cast<short>(a.height);
        if (g_presenter.Create(g_display, g_window, a, &error)) {
            uint32_t seed = o.haveSeed ? o.seed : PlatformMilliseconds();
            // Where the window's image has the frame's own layout the frame is drawn in it, and
            // nothing is converted.
            if (unsigned char* block = g_presenter.FrameBlock())
                StartEffectInto(seed, block, g_presenter.ImageLineBytes());
            else
                StartEffectSeeded(seed);
            if (!g_frame.GetBits())
                error = "cannot allocate a " + std::to_string(a.width) + " x " +
                        std::to_string(a.height) + " frame";
            else
                g_show.running = 1;
        }
    }
    if (!g_show.running) {
        StopEffect();
        g_presenter.Destroy();
        Fail(error);
        PaintBlack(a);
    }
    return g_show.running;
}

void HandleEvent(const XEvent& e)
{
    switch (e.type) {
    case Expose:
        g_show.whole = 1;
        break;
    case ConfigureNotify:
        if (e.xconfigure.window == g_window &&
            (e.xconfigure.width != g_show.width || e.xconfigure.height != g_show.height))
            g_show.resized = 1;
        break;
    case DestroyNotify:
        if (e.xdestroywindow.window == g_window)
            g_show.quit = 1;
        break;
    case KeyPress: {
        KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
        if (g_ownWindow && (key == XK_q || key == XK_Q || key == XK_Escape))
            g_show.quit = 1;
        break;
    }
    case ClientMessage:
        if (g_ownWindow && static_cast<Atom>(e.xclient.data.l[0]) == g_deleteWindow)
            g_show.quit = 1;
        break;
    }
}

void HandleEvents()
{
    while (XPending(g_display)) {
        XEvent e;
        XNextEvent(g_display, &e);
        HandleEvent(e);
    }
}

// Whether the window has gone, or been closed.
int WindowEnded()
{
    return g_show.quit || WindowGone();
}

// Waits for `deadline` on the monotonic clock, handling events as they come, until the window
// ends or changes size or an ending signal comes. Even when the frames fall behind, the events
// and the signals get their moment.
void WaitUntil(double deadline)
{
    int fd = ConnectionNumber(g_display);
    for (;;) {
        HandleEvents();
        if (WindowEnded() || g_show.resized)
            return;
        if (WaitForInput(fd, deadline) != WAIT_READABLE || MonotonicSeconds() >= deadline)
            return;
    }
}

int Present(const HACK_OPTIONS& o, int drew);

// One tick: the next frame unless the motion has stopped, and what changed sent to the window.
// Returns the number of frames presented (0 or 1).
int Tick(const HACK_OPTIONS& o)
{
    if (!g_show.running)
        return 0;
    int drew = !o.frames || g_show.frame < o.frames;
    double t0 = o.stats ? ThreadCpuSeconds() : 0;
    if (drew) {
        DrawFrame();
        ++g_show.frame;
    }
    double t1 = o.stats ? ThreadCpuSeconds() : 0;
    int presented = Present(o, drew);
    if (o.stats)
        g_stats.AddCpu(t1 - t0, ThreadCpuSeconds() - t1);
    return presented;
}

// What changed since the last frame presented goes to the window, or all of it when that is not
// known or the window lost its contents. Returns the number of frames presented (0 or 1).
int Present(const HACK_OPTIONS& o, int drew)
{
    // Once the motion has stopped the window already shows the frame, unless it lost it.
    if (!drew && !g_show.whole)
        return 0;
    PIXEL_RECT all;
    FRAME_BOXES sent;
    PickSentBoxes(g_show.whole || o.whole, &all, &sent);
    g_presenter.Present(g_frame, sent.boxes, sent.count);
    g_show.whole = 0;
    g_stats.CountFrame(BoxPixels(sent));
    return 1;
}

// Whether the effect could not start for a reason that ends the hack: in its own window, and
// the window not gone (then it ends quietly with 0 at the loop's next look).
int CannotShow()
{
    return g_ownWindow && !WindowGone();
}

int Run(const HACK_OPTIONS& o)
{
    const char* named = getenv("DISPLAY");
    if (o.display.empty() && (!named || !*named))
        return Fail("DISPLAY is not set, and no --display was given");
    g_display = XOpenDisplay(o.display.empty() ? nullptr : o.display.c_str());
    if (!g_display)
        return Fail(std::string("cannot open display '") + XDisplayName(o.display.c_str()) + "'");
    InstallErrorHandlers();
    if (o.target == TARGET_OWN_WINDOW) {
        g_ownWindow = 1;
        g_window = CreateOwnWindow(g_display, &g_deleteWindow);
    } else {
        g_window = o.target == TARGET_WINDOW_ID ? o.windowId : RootTarget(g_display, o.windowId);
        if (!WatchWindow(g_display, g_window)) {
            char id[32];
            snprintf(id, sizeof id, "0x%lx", g_window);
            return Fail(std::string("no window ") + id);
        }
    }
    if (!StartShowing(o) && CannotShow())
        return 1;
    if (o.fps)
        StartFps(g_display, g_window, MonotonicSeconds());
    CPacer pacer;
    pacer.Start(MonotonicSeconds(), o.delay * 1e-6);
    g_stats.Start(MonotonicSeconds());
    while (!EndingSignalled() && !WindowEnded()) {
        if (g_show.resized) {
            g_show.resized = 0;
            if (!StartShowing(o) && CannotShow())
                return 1;
        }
        int presented = Tick(o);
        if (o.fps && g_show.running)
            DrawFps(&g_presenter, g_frame, presented, MonotonicSeconds());
        WaitUntil(pacer.Next(MonotonicSeconds()));
    }
    if (o.stats)
        fputs(g_stats.Report("kova", MonotonicSeconds()).c_str(), stderr);
    g_presenter.Destroy();
    StopEffect();
    XCloseDisplay(g_display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    EndWhenOutOfMemory("kova");
    HACK_OPTIONS options;
    std::string error;
    if (!ParseHackOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kova: %s\n%s", error.c_str(), HackUsage());
        return 1;
    }
    if (options.help || options.version) {
        fputs(options.help ? HackUsage() : VersionLine("kova").c_str(), stdout);
        return FinishOutput("kova", 0);
    }
    if (options.addToXScreenSaver || options.removeFromXScreenSaver) {
        // The handlers' exit timer would cut the message short; the rename keeps the file whole
        // whenever a signal ends the process.
        UseDefaultEnding();
        const char* defaults = "/etc/X11/app-defaults/XScreenSaver";
        int status = options.addToXScreenSaver ? AddToXScreenSaver(KOVA_HACK_PATH, defaults)
                                               : RemoveFromXScreenSaver(defaults);
        return FinishOutput("kova", status);
    }
    SetEndingCleanup(RemoveSegment);
    return Run(options);
}
