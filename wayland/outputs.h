// kova-wayland's first process: checks what the compositor offers, and runs a showing on each of
// its outputs in a process of its own (the effect's field is a process's), starting one for an
// output that appears and letting one go with its output. Input on any ends them all.
#ifndef KOVA_WAYLAND_OUTPUTS_H
#define KOVA_WAYLAND_OUTPUTS_H

#include "posix/saver_options.h"

struct WAYLAND_RUN {
    SAVER_OPTIONS saver;  // what kova takes too
    int xdg;              // fullscreen xdg_toplevels even where layer-shell is offered
};

// The program's exit status.
int RunOnOutputs(const WAYLAND_RUN& run);

#endif
