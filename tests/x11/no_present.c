/* Loaded into the hack (LD_PRELOAD) to stand for a server whose Present is missing
 * (KOVA_TEST_PRESENT=missing) or that takes presentations and refresh notices and never completes
 * them (silent): Xvfb cannot start without the extension. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xpresent.h>

static int Is(const char* mode)
{
    const char* set = getenv("KOVA_TEST_PRESENT");
    return set && strcmp(set, mode) == 0;
}

Bool XPresentQueryExtension(Display* display, int* opcode, int* event, int* error)
{
    (void)display;
    *opcode = Is("missing") ? 0 : 255;
    *event = 0;
    *error = 0;
    return !Is("missing");
}

XID XPresentSelectInput(Display* display, Window window, unsigned mask)
{
    (void)display;
    (void)window;
    (void)mask;
    return 0;
}

void XPresentFreeInput(Display* display, Window window, XID id)
{
    (void)display;
    (void)window;
    (void)id;
}

void XPresentNotifyMSC(Display* display, Window window, uint32_t serial, uint64_t target,
                       uint64_t divisor, uint64_t remainder)
{
    (void)display;
    (void)window;
    (void)serial;
    (void)target;
    (void)divisor;
    (void)remainder;
}

void XPresentPixmap(Display* display, Window window, Pixmap pixmap, uint32_t serial,
                    XserverRegion valid, XserverRegion update, int x_off, int y_off,
                    RRCrtc target_crtc, XSyncFence wait_fence, XSyncFence idle_fence,
                    uint32_t options, uint64_t target_msc, uint64_t divisor, uint64_t remainder,
                    XPresentNotify* notifies, int nnotifies)
{
    (void)display;
    (void)window;
    (void)pixmap;
    (void)serial;
    (void)valid;
    (void)update;
    (void)x_off;
    (void)y_off;
    (void)target_crtc;
    (void)wait_fence;
    (void)idle_fence;
    (void)options;
    (void)target_msc;
    (void)divisor;
    (void)remainder;
    (void)notifies;
    (void)nnotifies;
}
