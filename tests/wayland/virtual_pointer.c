/* kova-virtual-pointer: moves and clicks the seat's pointer through the compositor's virtual
 * pointer (zwlr_virtual_pointer_v1), as a hand on a mouse would, for the tests.
 *
 *     kova-virtual-pointer STEP...
 *
 * Each STEP is `DX,DY` (a relative motion in logical pixels), `click` (the left button pressed
 * and released) or `wait` (100 ms). Every step reaches the compositor before the next. Exits 0,
 * or 1 with a line on stderr when the compositor offers no virtual pointer. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

/* BTN_LEFT of linux/input-event-codes.h. */
#define BUTTON_LEFT 0x110

static struct zwlr_virtual_pointer_manager_v1* g_manager;
static struct wl_seat* g_seat;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
        g_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (!strcmp(interface, wl_seat_interface.name) && !g_seat)
        g_seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener g_listener = {on_global, on_global_remove};

static uint32_t milliseconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kova-virtual-pointer: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &g_listener, NULL);
    wl_display_roundtrip(display);
    if (!g_manager) {
        fprintf(stderr, "kova-virtual-pointer: the compositor offers no "
                        "zwlr_virtual_pointer_manager_v1\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    wl_display_roundtrip(display);
    for (int i = 1; i < argc; ++i) {
        double dx, dy;
        if (!strcmp(argv[i], "click")) {
            zwlr_virtual_pointer_v1_button(pointer, milliseconds(), BUTTON_LEFT,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, milliseconds(), BUTTON_LEFT,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (!strcmp(argv[i], "wait")) {
            struct timespec t = {0, 100 * 1000 * 1000};
            nanosleep(&t, NULL);
        } else if (sscanf(argv[i], "%lf,%lf", &dx, &dy) == 2) {
            zwlr_virtual_pointer_v1_motion(pointer, milliseconds(), wl_fixed_from_double(dx),
                                           wl_fixed_from_double(dy));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            fprintf(stderr, "kova-virtual-pointer: not a step: %s\n", argv[i]);
            return 2;
        }
        wl_display_roundtrip(display);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_manager_v1_destroy(g_manager);
    if (g_seat)
        wl_seat_destroy(g_seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
