// kova: the star field as an XScreenSaver hack. Picks its window the way the bundled hacks do,
// steps the field against the clock and, whenever the display will show a frame (the window's
// refreshes through Present, else every step), draws the latest step at the window's size and
// sends what changed to the window: presented for its next refresh where the server can, else
// put at once; while the window is unmapped or covered the field steps on and nothing is drawn.
// SIGTERM, SIGINT, SIGHUP (posix/ending.h), the window going away and, in a window of its own,
// q, Escape or the close button end it.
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
#include "posix/run_stats.h"
#include "posix/sent_boxes.h"
#include "posix/stepping.h"
#include "posix/wait.h"
#include "x11/fps.h"
#include "x11/options.h"
#include "x11/present.h"
#include "x11/refresh.h"
#include "x11/window_choice.h"
#include "x11/x_errors.h"
#include "x11/xscreensaver_list.h"

namespace {

Display* g_display;
Window g_window;
int g_ownWindow;        // the window is ours: it may end the program, and gets key presses
Atom g_deleteWindow;    // WM_DELETE_WINDOW
CPresenter g_presenter;
CRefreshClock g_refresh;
CStepClock g_steps;     // the field, since the effect started at this size
CRunStats g_stats;

// While hidden the field steps on in batches, the process asleep in between.
const double HIDDEN_WAKE = 0.05;

// What is shown: the size the effect runs at, whether it runs at all, and whether it is seen.
struct SHOWING {
    int width;
    int height;
    int running;    // 0: the window is black and stays so until its size changes
    int drawn;      // the step g_frame shows, 0 for none
    int whole;      // the next presentation sends the whole frame
    int resized;    // a new size is waiting to be taken
    int quit;
    int mapped;     // the window is viewable
    int obscured;   // it is wholly covered by others
};
SHOWING g_show;

int Seen()
{
    return g_show.mapped && !g_show.obscured;
}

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
    g_show.drawn = 0;
    g_show.whole = 1;
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_display, g_window, &a))
        return 0;
    g_show.width = a.width;
    g_show.height = a.height;
    g_show.mapped = a.map_state == IsViewable;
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
            g_steps.Start(MonotonicSeconds(), o.delay * 1e-6, o.frames);
            g_stats.CountSteps(1, 0);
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

void HandleEvent(XEvent& e)
{
    if (g_refresh.Handle(&e))
        return;
    switch (e.type) {
    case Expose:
        g_show.whole = 1;
        break;
    case MapNotify:
        if (e.xmap.window == g_window) {
            g_show.mapped = 1;
            g_show.whole = 1;
        }
        break;
    case UnmapNotify:
        if (e.xunmap.window == g_window)
            g_show.mapped = 0;
        break;
    case VisibilityNotify:
        if (e.xvisibility.window == g_window) {
            g_show.obscured = e.xvisibility.state == VisibilityFullyObscured;
            g_show.whole |= !g_show.obscured;
        }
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

// Waits for `deadline` on the monotonic clock, or until events come, or an ending signal.
void WaitUntil(double deadline)
{
    // Events the last requests read are already queued: they need no wait.
    if (XEventsQueued(g_display, QueuedAfterFlush) == 0)
        WaitForInput(ConnectionNumber(g_display), deadline);
}

// The field's steps due by `now`, one by one.
void TakeSteps(const HACK_OPTIONS& o, double now)
{
    double t0 = o.stats ? ThreadCpuSeconds() : 0;
    int taken = g_steps.Take(now);
    g_stats.CountSteps(taken, o.stats ? ThreadCpuSeconds() - t0 : 0);
}

// Whether to send a frame now: the window is seen, and it lost what it showed, or the field has
// a step it has not shown and the display a refresh that has not had a frame (with no refreshes
// to follow, any new step).
int FrameDue()
{
    if (!g_show.running || !Seen())
        return 0;
    // The image is the server's until the frame presented in it has been copied.
    if (g_refresh.AwaitsPresentation())
        return 0;
    if (g_steps.Step() == g_show.drawn)
        return g_show.whole;
    return !g_refresh.Active() || g_refresh.Ready() || g_show.whole;
}

// Draws the latest step unless g_frame shows it, and sends what changed since the frame sent
// before, or all of it when that is not known or the window lost its contents.
void SendFrame(const HACK_OPTIONS& o)
{
    double t0 = o.stats ? ThreadCpuSeconds() : 0;
    if (g_steps.Step() != g_show.drawn) {
        DrawStep();
        g_show.drawn = g_steps.Step();
    }
    double t1 = o.stats ? ThreadCpuSeconds() : 0;
    PIXEL_RECT all;
    FRAME_BOXES sent;
    PickSentBoxes(g_show.whole || o.whole, &all, &sent);
    g_refresh.Taken();
    int presenting = g_presenter.Presents() && g_refresh.Asking();
    if (presenting) {
        // Its completion is the notice of the refresh.
        g_presenter.PresentAt(g_frame, sent.boxes, sent.count,
                              g_refresh.Presenting(MonotonicSeconds()));
    } else {
        // The notice of the next refresh goes out with the frame, in the same write.
        if (!g_steps.Stopped())
            g_refresh.Ask(MonotonicSeconds());
        g_presenter.Put(g_frame, sent.boxes, sent.count);
    }
    g_show.whole = 0;
    g_stats.CountFrame(BoxPixels(sent), presenting);
    if (o.stats)
        g_stats.AddCpu(t1 - t0, ThreadCpuSeconds() - t1);
}

// When to look again if no event comes first: a field that moves on the clock at its next step,
// one that waits for the display at the notice's deadline; a field stopped or not running at the
// next tick of the clock, as the window then waits only for what happens to it.
double NextWake(double now, double tick)
{
    if (!g_show.running || g_steps.Stopped())
        return now + tick;
    if (!Seen())
        return g_steps.Due() > now + HIDDEN_WAKE ? g_steps.Due() : now + HIDDEN_WAKE;
    if (g_refresh.AwaitsPresentation() ||
        (g_refresh.Active() && !g_refresh.Ready() && g_steps.Step() != g_show.drawn))
        return g_refresh.Deadline();
    return g_steps.Due();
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
    XWindowAttributes a;
    if (XGetWindowAttributes(g_display, g_window, &a))
        XSelectInput(g_display, g_window, a.your_event_mask | VisibilityChangeMask);
    g_stats.Start(MonotonicSeconds());
    if (!StartShowing(o) && CannotShow())
        return 1;
    g_refresh.Start(g_display, g_window);
    if (o.fps)
        StartFps(g_display, g_window, MonotonicSeconds());
    double tick = o.delay * 1e-6 < CStepClock::MIN_INTERVAL ? CStepClock::MIN_INTERVAL
                                                            : o.delay * 1e-6;
    for (;;) {
        HandleEvents();
        if (EndingSignalled() || WindowEnded())
            break;
        if (g_show.resized) {
            g_show.resized = 0;
            if (!StartShowing(o) && CannotShow())
                return 1;
        }
        double now = MonotonicSeconds();
        if (g_show.running)
            TakeSteps(o, now);
        if (Seen() && g_refresh.Deadline() && now >= g_refresh.Deadline()) {
            // A server that takes presentations and does not complete them gets puts.
            int given = g_refresh.AwaitsPresentation();
            g_refresh.Expire();
            if (given && g_show.running)
                g_presenter.StopPresenting(g_frame);
        }
        // What a presentation given up copied late may be part of a frame drawn since.
        if (g_refresh.TakeLate())
            g_show.whole = 1;
        int presented = FrameDue();
        if (presented)
            SendFrame(o);
        // With the stars stopped the figures go on by the clock.
        if (o.fps && g_show.running && Seen() && (presented || g_steps.Stopped()))
            DrawFps(&g_presenter, g_frame, presented, MonotonicSeconds());
        if (g_show.running && Seen() && !g_steps.Stopped())
            g_refresh.Ask(now);
        WaitUntil(NextWake(now, tick));
    }
    if (o.stats) {
        fputs(g_stats.Report("kova", MonotonicSeconds()).c_str(), stderr);
        fputs(g_stats.WaysReport("kova").c_str(), stderr);
    }
    g_refresh.Stop();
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
