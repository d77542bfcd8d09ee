#include "x11/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// A whole decimal number from `low` to `high`.
int ParseNumber(const char* text, long long low, long long high, long long* value)
{
    if (!*text || IsBlank(*text))
        return 0;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || v < low || v > high)
        return 0;
    *value = v;
    return 1;
}

}  // namespace

int ParseWindowId(const char* text, unsigned long* id)
{
    while (IsBlank(*text))
        ++text;
    int hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    unsigned char first = static_cast<unsigned char>(*digits);
    if (hex ? !isxdigit(first) : !isdigit(first))
        return 0;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(digits, &end, hex ? 16 : 10);
    while (IsBlank(*end))
        ++end;
    // X ids are 29 bits wide; 0 is no window.
    if (errno || *end || v == 0 || v > 0x1fffffff)
        return 0;
    *id = static_cast<unsigned long>(v);
    return 1;
}

int ParseHackOptions(int argc, const char* const* argv, HACK_OPTIONS* o, std::string* error)
{
    *o = HACK_OPTIONS();
    o->delay = 10000;
    int windowId = 0, root = 0;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* name = word[0] == '-' ? word + 1 + (word[1] == '-') : nullptr;
        if (!name || !*name) {
            *error = std::string("unrecognised option: ") + word;
            return 0;
        }
        auto is = [name](const char* option) { return strcmp(name, option) == 0; };
        int takesValue = is("window-id") || is("display") || is("seed") || is("frames") ||
                         is("delay");
        const char* value = nullptr;
        if (takesValue) {
            if (i + 1 >= argc) {
                *error = std::string(word) + " needs a value";
                return 0;
            }
            value = argv[++i];
        }
        long long n = 0;
        if (is("root")) {
            root = 1;
        } else if (is("window")) {
            root = 0;
        } else if (is("window-id")) {
            if (!ParseWindowId(value, &o->windowId)) {
                *error = std::string(word) + " " + value + ": not a window id (0x... or decimal)";
                return 0;
            }
            windowId = 1;
        } else if (is("display")) {
            o->display = value;
        } else if (is("seed")) {
            if (!ParseNumber(value, 0, 0xffffffffLL, &n)) {
                *error = std::string(word) + " " + value + ": not a number from 0 to 4294967295";
                return 0;
            }
            o->haveSeed = 1;
            o->seed = static_cast<uint32_t>(n);
        } else if (is("frames")) {
            if (!ParseNumber(value, 1, 0x7fffffff, &n)) {
                *error = std::string(word) + " " + value + ": not a number from 1 to 2147483647";
                return 0;
            }
            o->frames = static_cast<int>(n);
        } else if (is("delay")) {
            if (!ParseNumber(value, 0, 10000000, &n)) {
                *error = std::string(word) + " " + value + ": not a number from 0 to 10000000";
                return 0;
            }
            o->delay = static_cast<long>(n);
        } else if (is("fps")) {
            o->fps = 1;
        } else if (is("no-fps")) {
            o->fps = 0;
        } else if (is("whole")) {
            o->whole = 1;
        } else if (is("stats")) {
            o->stats = 1;
        } else if (is("add-to-xscreensaver")) {
            o->addToXScreenSaver = 1;
        } else if (is("help") || is("h")) {
            o->help = 1;
        } else {
            *error = std::string("unrecognised option: ") + word;
            return 0;
        }
    }
    o->target = windowId ? TARGET_WINDOW_ID : root ? TARGET_ROOT : TARGET_OWN_WINDOW;
    return 1;
}

const char* HackUsage()
{
    return "usage: kova [options]\n"
           "KOVA, a star field: two hundred stars drifting towards you out of the dark.\n"
           "  --window           draw in a window of its own (the default; q, Escape or its\n"
           "                     close button end it)\n"
           "  --root             draw on the window in $XSCREENSAVER_WINDOW, else on the\n"
           "                     virtual root, else on the root window\n"
           "  --window-id ID     draw on window ID (0x-hex or decimal)\n"
           "  --display DPY      the X display (default: $DISPLAY)\n"
           "  --delay USEC       microseconds from one frame to the next (default 10000)\n"
           "  --fps, --no-fps    show the frame rate and the CPU load in a corner, or not\n"
           "  --seed S           seed of the random generator (default: the millisecond clock)\n"
           "  --frames N         stop the stars after frame N and keep showing it\n"
           "  --whole            send the whole frame on every tick, not only what changed\n"
           "                     (to compare the cost)\n"
           "  --stats            on exit, print the frames presented and the seconds taken\n"
           "  --add-to-xscreensaver  add KOVA to your XScreenSaver list (~/.xscreensaver)\n"
           "  --help             this text\n"
           "Every option may be written with one dash or two.\n";
}
