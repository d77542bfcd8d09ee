#include "x11/window_choice.h"


#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "x11/x_errors.h"

// The window that bundled hacks draw on with --root: the saver's window from the environment,
// else a virtual root a window manager may have put over the real one, else the real root.
Window RootTarget(Display* display, unsigned long saverWindow)
{
    if (saverWindow)
        return saverWindow;
    Window root = DefaultRootWindow(display);
    Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    Window parent, *children = nullptr;
    unsigned int count = 0;
    Window found = root;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == root; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type,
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

namespace {

struct AREA {
    long x;
    long y;
    long width;
    long height;
};

// A CARDINAL property of the root window, up to `most` values; the number read.
long RootCardinals(Display* display, const char* name, long* values, long most)
{
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    long read = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False),
                           0, most, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* got = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < items && read < most; ++i)
            values[read++] = got[i];
    }
    if (data)
        XFree(data);
    return read;
}

// The part of the screen a window manager leaves to windows (_NET_WORKAREA of the current
// desktop), else the whole screen.
AREA WorkArea(Display* display, int screen)
{
    AREA whole = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    long desktop = 0;
    if (RootCardinals(display, "_NET_CURRENT_DESKTOP", &desktop, 1) != 1 || desktop < 0 ||
        desktop > 255)
        desktop = 0;
    long areas[4 * 256];
    long n = RootCardinals(display, "_NET_WORKAREA", areas, 4 * (desktop + 1));
    if (n < 4 * (desktop + 1))
        return whole;
    const long* a = areas + 4 * desktop;
    AREA work = {a[0], a[1], a[2], a[3]};
    // One that does not lie on the screen is no guide.
    if (work.x < 0 || work.y < 0 || work.width <= 0 || work.height <= 0 ||
        work.x + work.width > whole.width || work.y + work.height > whole.height)
        return whole;
    return work;
}

}  // namespace

// At most 1024 x 768 and 9/10 of the work area each way, in its middle, so that a window manager's
// frame and the panels fit around it.
Window CreateOwnWindow(Display* display, Atom* deleteWindow)
{
    int screen = DefaultScreen(display);
    AREA work = WorkArea(display, screen);
    long width = work.width * 9 / 10 < 1024 ? work.width * 9 / 10 : 1024;
    long height = work.height * 9 / 10 < 768 ? work.height * 9 / 10 : 768;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    int x = static_cast<int>(work.x + (work.width - width) / 2);
    int y = static_cast<int>(work.y + (work.height - height) / 2);
    Window w = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   BlackPixel(display, screen), BlackPixel(display, screen));
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PPosition | PSize;
        hints->x = x;
        hints->y = y;
        hints->width = static_cast<int>(width);
        hints->height = static_cast<int>(height);
        XSetWMNormalHints(display, w, hints);
        XFree(hints);
    }
    XStoreName(display, w, "KOVA");
    XClassHint hint = {const_cast<char*>("kova"), const_cast<char*>("KOVA")};
    XSetClassHint(display, w, &hint);
    *deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, w, deleteWindow, 1);
    XSelectInput(display, w, ExposureMask | StructureNotifyMask | KeyPressMask);
    XMapWindow(display, w);
    return w;
}

// A window given by someone else: its size changes and its end are followed; input stays with
// whoever selected it (the saver's window refuses a second client's buttons).
int WatchWindow(Display* display, Window w)
{
    BeginTrap(display);
    XWindowAttributes a;
    int ok = XGetWindowAttributes(display, w, &a);
    if (EndTrap(display) || !ok)
        return 0;
    XSelectInput(display, w, a.your_event_mask | ExposureMask | StructureNotifyMask);
    return 1;
}
