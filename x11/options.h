// The hack's command line, in the manner of the hacks XScreenSaver bundles: one or two dashes for
// every option.
#ifndef KOVA_X11_OPTIONS_H
#define KOVA_X11_OPTIONS_H

#include <string>

#include "posix/saver_options.h"

enum { TARGET_OWN_WINDOW, TARGET_ROOT, TARGET_WINDOW_ID };

// The options of both Linux front ends, and the X ones.
struct HACK_OPTIONS : SAVER_OPTIONS {
    int target;              // TARGET_*: --window-id wins over --root and --window
    unsigned long windowId;  // with TARGET_WINDOW_ID; with TARGET_ROOT, XSCREENSAVER_WINDOW's or 0
    std::string display;     // empty: $DISPLAY
    int addToXScreenSaver;   // --add-to-xscreensaver: list KOVA in ~/.xscreensaver, and exit
    int removeFromXScreenSaver;  // --remove-from-xscreensaver: take it out again, and exit
};

// Reads argv[1..argc-1], and with --root the window XSCREENSAVER_WINDOW names (unset or blank:
// none). Returns 1, or 0 with the offending word and what is wrong in *error.
int ParseHackOptions(int argc, const char* const* argv, HACK_OPTIONS* options, std::string* error);

const char* HackUsage();

#endif
