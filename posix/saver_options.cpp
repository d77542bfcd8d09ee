#include "posix/saver_options.h"

int ReadSaverOption(COptionReader* in, SAVER_OPTIONS* o, std::string* error)
{
    auto is = [in](const char* option) { return in->Is(option); };
    int flag = is("fps") || is("no-fps") || is("whole") || is("stats") || is("help") || is("h") ||
               is("version");
    if (flag && !in->Flag(error))
        return OPTION_REFUSED;
    long long n = 0;
    if (is("seed")) {
        if (!in->Seed(&o->seed, error))
            return OPTION_REFUSED;
        o->haveSeed = 1;
    } else if (is("frames")) {
        if (!in->Number(1, 0x7fffffff, &n, error))
            return OPTION_REFUSED;
        o->frames = static_cast<int>(n);
    } else if (is("delay")) {
        if (!in->Number(0, 10000000, &n, error))
            return OPTION_REFUSED;
        o->delay = static_cast<long>(n);
    } else if (is("fps")) {
        o->fps = 1;
    } else if (is("no-fps")) {
        o->fps = 0;
    } else if (is("whole")) {
        o->whole = 1;
    } else if (is("stats")) {
        o->stats = 1;
    } else if (is("help") || is("h")) {
        o->help = 1;
    } else if (is("version")) {
        o->version = 1;
    } else {
        return OPTION_OTHER;
    }
    return OPTION_TAKEN;
}

const char* SaverOptionsUsage()
{
    return "  --delay USEC       microseconds from one frame to the next (default 10000)\n"
           "  --fps, --no-fps    show the frame rate and the CPU load in a corner, or not\n"
           "  --seed S           seed of the random generator, 0 to 4294967295 or 0x hex\n"
           "                     (default: the millisecond clock)\n"
           "  --frames N         stop the stars after frame N and keep showing it\n"
           "  --whole            send the whole frame on every tick, not only what changed\n"
           "                     (to compare the cost)\n"
           "  --stats            on exit, print the frames presented and the seconds taken\n";
}
