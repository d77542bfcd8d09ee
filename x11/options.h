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
    unsigned long windowId;  // with TARGET_WINDOW_ID
    std::string display;     // empty: $DISPLAY
    int addToXScreenSaver;   // --add-to-xscreensaver: list KOVA in ~/.xscreensaver, and exit
};

// Reads argv[1..argc-1]. Returns 1, or 0 with the offending word and what is wrong in *error.
int ParseHackOptions(int argc, const char* const* argv, HACK_OPTIONS* options, std::string* error);

// A window id as X programs write it: 0x and hex digits, or decimal; blanks around are allowed.
// Returns 1 with *id set, or 0.
int ParseWindowId(const char* text, unsigned long* id);

const char* HackUsage();

#endif
