#include "x11/window_choice.h"

#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "x11/options.h"
#include "x11/x_errors.h"

// The window that bundled hacks draw on with --root: the saver's window from the environment,
// else a virtual root a window manager may have put over the real one, else the real root.
Window RootTarget(Display* display)
{
    unsigned long id = 0;
    const char* named = getenv("XSCREENSAVER_WINDOW");
    if (named && ParseWindowId(named, &id))
        return id;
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

Window CreateOwnWindow(Display* display, Atom* deleteWindow)
{
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen) < 1024 ? DisplayWidth(display, screen) : 1024;
    int height = DisplayHeight(display, screen) < 768 ? DisplayHeight(display, screen) : 768;
    Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height,
                                   0, BlackPixel(display, screen), BlackPixel(display, screen));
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
