// kova: the star field as an XScreenSaver hack. Picks its window the way the bundled hacks do,
// draws the effect's frames at the window's size and puts what changed into the window once per
// tick, paced against an absolute clock; SIGTERM, SIGINT, the window going away and, in a window
// of its own, q, Escape or the close button end it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/platform.h"
#include "x11/options.h"
#include "x11/present.h"
#include "x11/x_errors.h"
#include "x11/xscreensaver_list.h"

namespace {

// The effect keeps its size in 16-bit fields.
const int MAX_SIDE = 32767;

volatile sig_atomic_t g_signalled;  // SIGTERM or SIGINT arrived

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

// --fps: frames presented and CPU used since the figures were last worked out.
struct FPS_METER {
    XFontStruct* font;
    GC gc;
    double since;
    double cpuSince;
    int frames;
    char line[2][64];
};
FPS_METER g_fps;

void OnSignal(int)
{
    g_signalled = 1;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// CPU time of this thread: what the drawing and the sending each cost, waits left out.
double ThreadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// --stats: CPU seconds spent drawing frames and converting and sending them.
double g_drawCpu;
double g_sendCpu;

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int Fail(const std::string& message)
{
    fprintf(stderr, "kova: %s\n", message.c_str());
    return 1;
}

// The window that bundled hacks draw on with --root: the saver's window from the environment,
// else a virtual root a window manager may have put over the real one, else the real root.
Window RootTarget()
{
    unsigned long id = 0;
    const char* named = getenv("XSCREENSAVER_WINDOW");
    if (named && ParseWindowId(named, &id))
        return id;
    Window root = DefaultRootWindow(g_display);
    Atom vroot = XInternAtom(g_display, "__SWM_VROOT", False);
    Window parent, *children = nullptr;
    unsigned int count = 0;
    Window found = root;
    if (XQueryTree(g_display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == root; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(g_display, children[i], vroot, 0, 1, False, XA_WINDOW, &type,
                                   &format, &items, &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && items == 1)
                found = *reinterpret_cast<Window*>(data);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
    }
    return found;
}

Window CreateOwnWindow()
{
    int screen = DefaultScreen(g_display);
    int width = DisplayWidth(g_display, screen) < 1024 ? DisplayWidth(g_display, screen) : 1024;
    int height = DisplayHeight(g_display, screen) < 768 ? DisplayHeight(g_display, screen) : 768;
    Window w = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 0, 0, width, height,
                                   0, BlackPixel(g_display, screen), BlackPixel(g_display, screen));
    XStoreName(g_display, w, "KOVA");
    XClassHint hint = {const_cast<char*>("kova"), const_cast<char*>("KOVA")};
    XSetClassHint(g_display, w, &hint);
    g_deleteWindow = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(g_display, w, &g_deleteWindow, 1);
    XSelectInput(g_display, w, ExposureMask | StructureNotifyMask | KeyPressMask);
    XMapWindow(g_display, w);
    return w;
}

// A window given by someone else: its size changes and its end are followed; input stays with
// whoever selected it (the saver's window refuses a second client's buttons).
int WatchWindow(Window w)
{
    BeginTrap(g_display);
    XWindowAttributes a;
    int ok = XGetWindowAttributes(g_display, w, &a);
    if (EndTrap(g_display) || !ok)
        return 0;
    XSelectInput(g_display, w, a.your_event_mask | ExposureMask | StructureNotifyMask);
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

int ShouldStop()
{
    return g_signalled || g_show.quit || WindowGone();
}

// Waits for `deadline` on the monotonic clock, handling events as they come. The signals that
// end the hack are let through only here, so one that arrives while a frame is drawn ends the
// wait at once.
void WaitUntil(double deadline, const sigset_t* open)
{
    int fd = ConnectionNumber(g_display);
    for (;;) {
        HandleEvents();
        double left = deadline - Now();
        if (ShouldStop() || g_show.resized)
            return;
        // Even when the frames fall behind, the signals get their moment.
        if (left < 0)
            left = 0;
        timespec t;
        t.tv_sec = static_cast<time_t>(left);
        t.tv_nsec = static_cast<long>((left - t.tv_sec) * 1e9);
        pollfd p = {fd, POLLIN, 0};
        ppoll(&p, 1, &t, open);
        if (left == 0)
            return;
    }
}

void StartFps()
{
    g_fps.font = XLoadQueryFont(g_display, "fixed");
    if (!g_fps.font)
        return;
    XGCValues v;
    v.font = g_fps.font->fid;
    v.foreground = 0xffffff;
    v.background = 0;
    g_fps.gc = XCreateGC(g_display, g_window, GCFont | GCForeground | GCBackground, &v);
    g_fps.since = Now();
    g_fps.cpuSince = CpuSeconds();
    snprintf(g_fps.line[0], sizeof g_fps.line[0], "FPS:  ...");
    snprintf(g_fps.line[1], sizeof g_fps.line[1], "Load: ...");
}

// Frames presented per second and the share of one core used, worked out once a second and
// drawn over the frame's bottom left corner after every presentation.
void DrawFps(int presented)
{
    if (!g_fps.gc)
        return;
    g_fps.frames += presented;
    double now = Now();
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
    int y = g_show.height - 2 * step - 4 + g_fps.font->ascent;
    for (int i = 0; i < 2; ++i, y += step)
        XDrawImageString(g_display, g_window, g_fps.gc, 6, y, g_fps.line[i],
                         static_cast<int>(strlen(g_fps.line[i])));
}

int Present(const HACK_OPTIONS& o, int drew, std::vector<PIXEL_RECT>* boxes);

// One tick: the next frame unless the motion has stopped, and what changed sent to the window.
// Returns the number of frames presented (0 or 1).
int Tick(const HACK_OPTIONS& o, std::vector<PIXEL_RECT>* boxes)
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
    int presented = Present(o, drew, boxes);
    if (o.stats) {
        g_drawCpu += t1 - t0;
        g_sendCpu += ThreadCpuSeconds() - t1;
    }
    return presented;
}

// What changed since the last frame presented goes to the window, or all of it when that is not
// known or the window lost its contents. Returns the number of frames presented (0 or 1).
int Present(const HACK_OPTIONS& o, int drew, std::vector<PIXEL_RECT>* boxes)
{
    // Once the motion has stopped the window already shows the frame, unless it lost it.
    if (!drew && !g_show.whole)
        return 0;
    FRAME_BOXES drawn, before;
    GetFrameBoxes(&drawn, &before);
    if (g_show.whole || drawn.whole || before.whole || o.whole) {
        g_presenter.PresentWhole(g_frame);
        g_show.whole = 0;
        return 1;
    }
    JoinBoxes(before.boxes, before.count, drawn.boxes, drawn.count, boxes);
    g_presenter.Present(g_frame, boxes->data(), static_cast<int>(boxes->size()));
    return 1;
}

int Run(const HACK_OPTIONS& o)
{
    // From the start, so that an early signal too ends the hack with 0; only the wait lets them
    // in (see WaitUntil).
    sigset_t ending, open;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, &open);
    sigdelset(&open, SIGTERM);
    sigdelset(&open, SIGINT);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    g_display = XOpenDisplay(o.display.empty() ? nullptr : o.display.c_str());
    if (!g_display)
        return Fail(std::string("cannot open display '") + XDisplayName(o.display.c_str()) + "'");
    InstallErrorHandlers();
    if (o.target == TARGET_OWN_WINDOW) {
        g_ownWindow = 1;
        g_window = CreateOwnWindow();
    } else {
        g_window = o.target == TARGET_WINDOW_ID ? o.windowId : RootTarget();
        if (!WatchWindow(g_window)) {
            char id[32];
            snprintf(id, sizeof id, "0x%lx", g_window);
            return Fail(std::string("no window ") + id);
        }
    }
    if (!StartShowing(o) && g_ownWindow)
        return 1;
    if (o.fps)
        StartFps();
    std::vector<PIXEL_RECT> boxes;
    boxes.reserve(4 * 200);
    double delay = o.delay * 1e-6;
    double next = Now();
    double start = next;
    long presentedTotal = 0;
    while (!ShouldStop()) {
        if (g_show.resized) {
            g_show.resized = 0;
            if (!StartShowing(o) && g_ownWindow)
                return 1;
        }
        int presented = Tick(o, &boxes);
        presentedTotal += presented;
        if (o.fps && g_show.running)
            DrawFps(presented);
        // Against the clock, so that drawing time does not add up; after a stall the next frame
        // comes one delay later, with no burst to catch up.
        next += delay;
        double now = Now();
        if (next < now)
            next = now;
        WaitUntil(next, &open);
    }
    if (o.stats) {
        double n = presentedTotal ? static_cast<double>(presentedTotal) : 1;
        fprintf(stderr,
                "kova: %ld frames presented in %.3f s, %.0f pixels sent per frame; CPU per frame: "
                "%.3f ms drawing, %.3f ms converting and sending\n",
                presentedTotal, Now() - start, static_cast<double>(g_presenter.SentPixels()) / n,
                1e3 * g_drawCpu / n, 1e3 * g_sendCpu / n);
    }
    g_presenter.Destroy();
    StopEffect();
    XCloseDisplay(g_display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    HACK_OPTIONS options;
    std::string error;
    if (!ParseHackOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kova: %s\n%s", error.c_str(), HackUsage());
        return 1;
    }
    if (options.help) {
        fputs(HackUsage(), stdout);
        return 0;
    }
    if (options.addToXScreenSaver)
        return AddToXScreenSaver(KOVA_HACK_PATH, "/etc/X11/app-defaults/XScreenSaver");
    return Run(options);
}
