/* Loaded into the hack (LD_PRELOAD) to stand for a server whose Present is missing
 * (KOVA_TEST_PRESENT=missing) or whose refresh notices never come (silent): Xvfb cannot start
 * without the extension. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>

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
