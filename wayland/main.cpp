// kova-wayland: the star field on every output of a Wayland desktop, above every window, at the
// outputs' device pixels; a key, a button, a touch or the pointer moved clearly ends it.
#include <cstdio>
#include <string>

#include "cli/option_reader.h"
#include "cli/standard_output.h"
#include "posix/saver_options.h"
#include "wayland/outputs.h"

namespace {

// kova's options through the shared parser, then kova-wayland's own.
int ParseOptions(int argc, const char* const* argv, WAYLAND_RUN* o, std::string* error)
{
    *o = WAYLAND_RUN();
    COptionReader in(argc, argv);
    while (in.Next()) {
        int read = ReadSaverOption(&in, &o->saver, error);
        if (read == OPTION_REFUSED)
            return 0;
        if (read == OPTION_TAKEN)
            continue;
        long long seconds = 0;
        if (in.Is("xdg") || in.Is("background")) {
            if (!in.Flag(error))
                return 0;
            (in.Is("xdg") ? o->xdg : o->background) = 1;
        } else if (in.Is("idle")) {
            if (!in.Number(1, 86400, &seconds, error))
                return 0;
            o->idle = static_cast<int>(seconds);
        } else if (in.Is("output")) {
            if (!in.Value(&o->output, error))
                return 0;
        } else {
            return in.Unknown(error);
        }
    }
    return 1;
}

std::string Usage()
{
    return std::string("usage: kova-wayland [options]\n"
                       "KOVA, a star field: two hundred stars drifting towards you out of the "
                       "dark, on every\noutput of a Wayland desktop, above every window. A key, a "
                       "button, a touch or the\npointer moved more than 8 pixels ends it.\n"
                       "  --xdg              fullscreen windows (xdg-shell) even where the "
                       "compositor offers\n"
                       "                     layer-shell surfaces\n"
                       "  --idle SECONDS     wait until the seat has been idle that long (1 to "
                       "86400), show\n"
                       "                     the stars until input, and wait again\n"
                       "  --background       on the background layer, behind a lock screen that "
                       "runs it:\n"
                       "                     no input ends it, the end of its connection does\n"
                       "  --output NAME      on the output of that name alone\n") +
           SaverOptionsUsage() +
           "  --version          the name and the version\n"
           "  --help             this text\n"
           "--delay is the time from one step of the stars to the next, drawn when the output\n"
           "shows a new frame; --seed gives every output that seed (by default each its own);\n"
           "--fps writes each output's frame rate and the load on standard error once a second;\n"
           "--stats is one line per output.\n"
           "Every option may be written with one dash or two, and takes its value as the next\n"
           "argument or after '=' (--delay=20000).\n";
}

}  // namespace

int main(int argc, char** argv)
{
    EndWhenOutOfMemory("kova-wayland");
    WAYLAND_RUN run;
    std::string error;
    if (!ParseOptions(argc, argv, &run, &error)) {
        fprintf(stderr, "kova-wayland: %s\n%s", error.c_str(), Usage().c_str());
        return 1;
    }
    if (run.saver.help || run.saver.version) {
        fputs(run.saver.help ? Usage().c_str() : VersionLine("kova-wayland").c_str(), stdout);
        return FinishOutput("kova-wayland", 0);
    }
    return RunOnOutputs(run);
}
