#include "x11/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "cli/option_reader.h"

namespace {

int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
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
    int windowId = 0, root = 0;
    COptionReader in(argc, argv);
    while (in.Next()) {
        int read = ReadSaverOption(&in, o, error);
        if (read == OPTION_REFUSED)
            return 0;
        if (read == OPTION_TAKEN)
            continue;
        auto is = [&in](const char* option) { return in.Is(option); };
        const char* word = in.Option().c_str();
        int flag = is("root") || is("window") || is("add-to-xscreensaver");
        if (flag && !in.Flag(error))
            return 0;
        // The window id and the display are read by their own rules.
        std::string text;
        if ((is("window-id") || is("display")) && !in.Value(&text, error))
            return 0;
        const char* value = text.c_str();
        if (is("root")) {
            root = 1;
        } else if (is("window")) {
            root = 0;
        } else if (is("window-id")) {
            if (!ParseWindowId(value, &o->windowId)) {
                *error = std::string(word) + " " + value +
                         ": not a window id (0x-hex or decimal, from 1 up to the largest X "
                         "allows, 0x1fffffff = 536870911)";
                return 0;
            }
            windowId = 1;
        } else if (is("display")) {
            o->display = value;
        } else if (is("add-to-xscreensaver")) {
            o->addToXScreenSaver = 1;
        } else {
            return in.Unknown(error);
        }
    }
    o->target = windowId ? TARGET_WINDOW_ID : root ? TARGET_ROOT : TARGET_OWN_WINDOW;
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
        "  --help             this text\n"
        "Every option may be written with one dash or two, and takes its value as the next\n"
        "argument or after '=' (--delay=20000).\n";
    return usage.c_str();
}
