#include "x11/x_errors.h"

#include <cstdio>
#include <cstdlib>

namespace {

int g_trapping;
int g_trapped;     // the first error code seen while trapping
int g_windowGone;  // a BadWindow or BadDrawable outside a trap
int g_reported;    // other errors are told once, not on every frame

int OnError(Display* display, XErrorEvent* e)
{
    if (g_trapping) {
        if (!g_trapped)
            g_trapped = e->error_code;
        return 0;
    }
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        g_windowGone = 1;
        return 0;
    }
    if (!g_reported) {
        char text[256];
        XGetErrorText(display, e->error_code, text, sizeof text);
        fprintf(stderr, "kova: X error: %s (request %d.%d)\n", text, e->request_code,
                e->minor_code);
        g_reported = 1;
    }
    return 0;
}

// The connection is gone, and with it the window: nothing is left to draw on.
int OnIOError(Display*)
{
    exit(0);
}

}  // namespace

void InstallErrorHandlers()
{
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIOError);
}

void BeginTrap(Display* display)
{
    XSync(display, False);
    g_trapping = 1;
    g_trapped = 0;
}

int EndTrap(Display* display)
{
    XSync(display, False);
    g_trapping = 0;
    return g_trapped;
}

int WindowGone()
{
    return g_windowGone;
}
