// The star field on one output, over a connection of its own: a layer surface on the overlay
// layer (or a fullscreen xdg_toplevel) showing kova-render's frames at the output's device
// pixels, drawn when a frame callback says they will be seen, ended by input.
#ifndef KOVA_WAYLAND_SHOWING_H
#define KOVA_WAYLAND_SHOWING_H

#include <cstdint>

#include "posix/saver_options.h"

struct SHOWING_SETUP {
    uint32_t output;   // the wl_output global to show on
    int xdg;           // a fullscreen xdg_toplevel, not a layer surface
    int background;    // a layer surface on the background layer that takes no input
    uint32_t seed;
    // --frames, --delay (from one step of the field to the next), --whole (every commit takes and
    // damages the whole buffer), --stats and --fps (written on standard error once a second).
    const SAVER_OPTIONS* options;
};

// How a showing ends: input or the compositor going ends the program with 0; the output going,
// its surface closed or a frame too large ends this showing alone; a failure ends the program.
enum { SHOWING_ENDED = 0, SHOWING_FAILED = 1, SHOWING_OUTPUT_DONE = 3 };

// Connects anew (WAYLAND_DISPLAY), or goes on over `display` when it is not null, and shows until
// one of the above; a signal that ends the program ends it with SHOWING_ENDED too.
struct wl_display;
int RunShowing(const SHOWING_SETUP& setup, wl_display* display);

#endif
