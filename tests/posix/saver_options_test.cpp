#include "posix/saver_options.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct SAVER_CASE {
    std::vector<const char*> args;
    int result;  // of the last word's reading
    int haveSeed;
    uint32_t seed;
    int frames;
    long delay;
    int fps;
    int whole;
    int stats;
    int help;
};

// Each command line read word by word by the shared parser alone, as a front end does before its
// own options. Columns: arguments, what the last word gave, then the options.
const SAVER_CASE CASES[] = {
    {{}, OPTION_TAKEN, 0, 0, 0, 10000, 0, 0, 0, 0},
    {{"-delay", "0", "-frames", "350", "-seed", "4294967295"}, OPTION_TAKEN, 1, 4294967295u, 350,
     0, 0, 0, 0, 0},
    {{"--delay=20000", "--seed=0x10", "--fps", "--whole", "--stats"}, OPTION_TAKEN, 1, 16, 0,
     20000, 1, 1, 1, 0},
    {{"--fps", "--no-fps", "-h"}, OPTION_TAKEN, 0, 0, 0, 10000, 0, 0, 0, 1},
    {{"--help"}, OPTION_TAKEN, 0, 0, 0, 10000, 0, 0, 0, 1},
    {{"--root"}, OPTION_OTHER, 0, 0, 0, 10000, 0, 0, 0, 0},
    {{"--window-id", "0x400001"}, OPTION_OTHER, 0, 0, 0, 10000, 0, 0, 0, 0},
    {{"--bogus"}, OPTION_OTHER, 0, 0, 0, 10000, 0, 0, 0, 0},
    {{"--fps=1"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--delay", "-1"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--delay", "10000001"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--delay"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--frames", "0"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--frames", "2147483648"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
    {{"--seed", "4294967296"}, OPTION_REFUSED, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST(SaverOptions, CommandLines)
{
    for (const SAVER_CASE& c : CASES) {
        std::vector<const char*> argv = {"kova"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        SAVER_OPTIONS o = SAVER_OPTIONS();
        std::string error;
        COptionReader in(static_cast<int>(argv.size()), argv.data());
        int result = OPTION_TAKEN;
        while (result == OPTION_TAKEN && in.Next())
            result = ReadSaverOption(&in, &o, &error);
        ASSERT_EQ(result, c.result) << error;
        if (result == OPTION_REFUSED) {
            // The option is named as written, so that a wrong settings line can be found.
            std::string option = c.args[0];
            EXPECT_NE(error.find(option.substr(0, option.find('='))), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(o.haveSeed, c.haveSeed);
        if (c.haveSeed) {
            EXPECT_EQ(o.seed, c.seed);
        }
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.delay, c.delay);
        EXPECT_EQ(o.fps, c.fps);
        EXPECT_EQ(o.whole, c.whole);
        EXPECT_EQ(o.stats, c.stats);
        EXPECT_EQ(o.help, c.help);
    }
}

}  // namespace
