#include "x11/options.h"

#include <cstdlib>
#include <cstring>

#include "cli/option_reader.h"

int ParseHackOptions(int argc, const char* const* argv, HACK_OPTIONS* o, std::string* error)
{
    *o = HACK_OPTIONS();
    int windowId = 0, root = 0;
    COptionReader in(argc, argv);
    while (in.Next()) {
        int read = ReadSaverOption(&in, o, error);
        if (read == OPTION_REFUSED)
            return 0;
        if (read == OPTION_TAKEN)
            continue;
        auto is = [&in](const char* option) { return in.Is(option); };
        int flag = is("root") || is("window") || is("add-to-xscreensaver") ||
                   is("remove-from-xscreensaver");
        if (flag && !in.Flag(error))
            return 0;
        if (is("root")) {
            root = 1;
        } else if (is("window")) {
            root = 0;
        } else if (is("window-id")) {
            if (!in.WindowId(&o->windowId, error))
                return 0;
            windowId = 1;
        } else if (is("display")) {
            if (!in.Value(&o->display, error))
                return 0;
        } else if (is("add-to-xscreensaver")) {
            o->addToXScreenSaver = 1;
        } else if (is("remove-from-xscreensaver")) {
            o->removeFromXScreenSaver = 1;
        } else {
            return in.Unknown(error);
        }
    }
    o->target = windowId ? TARGET_WINDOW_ID : root ? TARGET_ROOT : TARGET_OWN_WINDOW;
    // The saver's window, read by the same rules as --window-id's: what is set and is no id is
    // refused rather than passed over for another window.
    const char* saver = getenv("XSCREENSAVER_WINDOW");
    if (o->target == TARGET_ROOT && saver && saver[strspn(saver, " \t\n")] &&
        !ParseWindowId(saver, &o->windowId)) {
        *error = WindowIdError(std::string("XSCREENSAVER_WINDOW=") + saver);
        return 0;
    }
    return 1;
}

const char* HackUsage()
{
    static const std::string usage =
        std::string("usage: kova [options]\n"
                    "KOVA, a star field: two hundred stars drifting towards you out of the dark.\n"
                    "  --window           draw in a window of its own (the default; q, Escape or its\n"
                    "                     close button end it)\n"
                    "  --root             draw on the window in $XSCREENSAVER_WINDOW, else on the\n"
                    "                     virtual root, else on the root window\n"
                    "  --window-id ID     draw on window ID (0x-hex or decimal)\n"
                    "  --display DPY      the X display (default: $DISPLAY)\n") +
        SaverOptionsUsage() +
        "  --add-to-xscreensaver  add KOVA to your XScreenSaver list (~/.xscreensaver)\n"
        "  --remove-from-xscreensaver  take KOVA out of that list again (before the\n"
        "                     package is removed)\n"
        "  --help             this text\n"
        "  --version          the name and the version\n"
        "Every option may be written with one dash or two, and takes its value as the next\n"
        "argument or after '=' (--delay=20000).\n";
    return usage.c_str();
}
