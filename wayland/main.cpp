// kova-wayland: the star field on every output of a Wayland desktop, above every window, at the
// outputs' device pixels; a key, a button, a touch or the pointer moved clearly ends it.
#include <cstdio>
#include <string>

#include "cli/option_reader.h"
#include "wayland/ending.h"
#include "wayland/outputs.h"

namespace {

struct WAYLAND_OPTIONS {
    WAYLAND_RUN run;
    int help;
};

int ParseOptions(int argc, const char* const* argv, WAYLAND_OPTIONS* o, std::string* error)
{
    *o = WAYLAND_OPTIONS();
    o->run.delay = 10000;
    COptionReader in(argc, argv);
    long long n = 0;
    while (in.Next()) {
        auto is = [&in](const char* option) { return in.Is(option); };
        int flag = is("xdg") || is("whole") || is("stats") || is("help") || is("h");
        if (flag && !in.Flag(error))
            return 0;
        if (is("seed")) {
            if (!in.Seed(&o->run.seed, error))
                return 0;
            o->run.haveSeed = 1;
        } else if (is("frames")) {
            if (!in.Number(1, 0x7fffffff, &n, error))
                return 0;
            o->run.frames = static_cast<int>(n);
        } else if (is("delay")) {
            if (!in.Number(0, 10000000, &n, error))
                return 0;
            o->run.delay = static_cast<long>(n);
        } else if (is("xdg")) {
            o->run.xdg = 1;
        } else if (is("whole")) {
            o->run.whole = 1;
        } else if (is("stats")) {
            o->run.stats = 1;
        } else if (is("help") || is("h")) {
            o->help = 1;
        } else {
            return in.Unknown(error);
        }
    }
    return 1;
}

const char* Usage()
{
    return "usage: kova-wayland [options]\n"
           "KOVA, a star field: two hundred stars drifting towards you out of the dark, on every\n"
           "output of a Wayland desktop, above every window. A key, a button, a touch or the\n"
           "pointer moved more than 8 pixels ends it.\n"
           "  --xdg              fullscreen windows (xdg-shell) even where the compositor offers\n"
           "                     layer-shell surfaces\n"
           "  --delay USEC       microseconds from one step of the stars to the next\n"
           "                     (default 10000)\n"
           "  --seed S           seed of the random generator, 0 to 4294967295 or 0x hex, for\n"
           "                     every output (default: the millisecond clock, each its own)\n"
           "  --frames N         stop the stars after frame N and keep showing it\n"
           "  --whole            copy and damage the whole buffer on every frame, not only what\n"
           "                     changed (to compare the cost)\n"
           "  --stats            on exit, print each output's frames shown and the share damaged\n"
           "  --help             this text\n"
           "Every option may be written with one dash or two, and takes its value as the next\n"
           "argument or after '=' (--delay=20000).\n";
}

}  // namespace

int main(int argc, char** argv)
{
    InstallEnding();
    WAYLAND_OPTIONS options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kova-wayland: %s\n%s", error.c_str(), Usage());
        return 1;
    }
    if (options.help) {
        fputs(Usage(), stdout);
        return 0;
    }
    return RunOnOutputs(options.run);
}
