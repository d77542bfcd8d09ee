// kova-wayland's first process: checks what the compositor offers, and runs a showing on each of
// its outputs in a process of its own (the effect's field is a process's), starting one for an
// output that appears and letting one go with its output. Input on any ends them all: the program,
// or with --idle the showing, until the seat is idle again. A connection handed over in
// WAYLAND_SOCKET cannot be opened again: there the one output is shown in this process.
#ifndef KOVA_WAYLAND_OUTPUTS_H
#define KOVA_WAYLAND_OUTPUTS_H

#include "posix/saver_options.h"

#include <string>

struct WAYLAND_RUN {
    SAVER_OPTIONS saver;  // what kova takes too
    int xdg;              // fullscreen xdg_toplevels even where layer-shell is offered
    int idle;             // seconds the seat is idle before each showing; 0: show at once
    int background;       // on the background layer, for a lock screen: no input ends it
    std::string output;   // show on the output of this name alone; empty: on every output
};

// The program's exit status.
int RunOnOutputs(const WAYLAND_RUN& run);

#endif
