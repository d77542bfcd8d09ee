// Which window the hack draws on, chosen the way the hacks XScreenSaver bundles choose it: the
// window given, the saver's window or a virtual root with --root, else a window of its own.
#ifndef KOVA_X11_WINDOW_CHOICE_H
#define KOVA_X11_WINDOW_CHOICE_H

#include <X11/Xlib.h>

// The window that bundled hacks draw on with --root: `saverWindow` (XSCREENSAVER_WINDOW's id)
// where there is one, else a virtual root, else the root.
Window RootTarget(Display* display, unsigned long saverWindow);

// A window of its own, mapped, that asks for key presses and WM_DELETE_WINDOW (*deleteWindow):
// at most 1024 x 768, and smaller than the screen's work area, in its middle.
Window CreateOwnWindow(Display* display, Atom* deleteWindow);

// Follows the size and the end of a window given by someone else. Returns 0 when there is no
// such window.
int WatchWindow(Display* display, Window w);

#endif
