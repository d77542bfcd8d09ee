#include "x11/options.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// In a row with ok 0 the later columns are fillers, since the loop moves on before it compares
// them.
struct OPTIONS_CASE {
    std::vector<const char*> args;
    int ok;
    int target;
    unsigned long windowId;
    long delay;
    int frames;
    int fps;
};

// The command lines XScreenSaver and its settings give, the forms bundled hacks accept, and
// what is refused. Columns: arguments, accepted, target, window id, delay, frames, --fps.
const OPTIONS_CASE CASES[] = {
    {{}, 1, TARGET_OWN_WINDOW, 0, 10000, 0, 0},
    {{"--root"}, 1, TARGET_ROOT, 0, 10000, 0, 0},
    {{"-root"}, 1, TARGET_ROOT, 0, 10000, 0, 0},
    {{"-root", "-window"}, 1, TARGET_OWN_WINDOW, 0, 10000, 0, 0},
    {{"--window", "--root"}, 1, TARGET_ROOT, 0, 10000, 0, 0},
    {{"--root", "--fps", "--window-id", "0x40268A"}, 1, TARGET_WINDOW_ID, 0x40268a, 10000, 0, 1},
    {{"-window-id", "4194305", "-root"}, 1, TARGET_WINDOW_ID, 4194305, 10000, 0, 0},
    {{"--fps", "--no-fps", "-whole", "--stats"}, 1, TARGET_OWN_WINDOW, 0, 10000, 0, 0},
    {{"-delay", "0", "-frames", "350", "-seed", "4294967295"}, 1, TARGET_OWN_WINDOW, 0, 0, 350, 0},
    {{"--delay=20000", "-window-id=0x40268A", "-frames=7"}, 1, TARGET_WINDOW_ID, 0x40268a, 20000, 7, 0},
    {{"--display=:5", "--seed=0x10"}, 1, TARGET_OWN_WINDOW, 0, 10000, 0, 0},
    {{"--bogus"}, 0, 0, 0, 0, 0, 0},
    {{"--root=1"}, 0, 0, 0, 0, 0, 0},
    {{"--display"}, 0, 0, 0, 0, 0, 0},
    {{"root"}, 0, 0, 0, 0, 0, 0},
    {{"--"}, 0, 0, 0, 0, 0, 0},
    {{"---root"}, 0, 0, 0, 0, 0, 0},
    {{"--window-id"}, 0, 0, 0, 0, 0, 0},
    {{"--window-id", "400001x"}, 0, 0, 0, 0, 0, 0},
    {{"--window-id", "0x"}, 0, 0, 0, 0, 0, 0},
    {{"--window-id", "0"}, 0, 0, 0, 0, 0, 0},
    {{"--delay", "-1"}, 0, 0, 0, 0, 0, 0},
    {{"--delay", "10ms"}, 0, 0, 0, 0, 0, 0},
    {{"--frames", "0"}, 0, 0, 0, 0, 0, 0},
    {{"--seed", "4294967296"}, 0, 0, 0, 0, 0, 0},
    {{"--seed", " 5"}, 0, 0, 0, 0, 0, 0},
};

TEST(HackOptions, CommandLines)
{
    for (const OPTIONS_CASE& c : CASES) {
        std::vector<const char*> argv = {"kova"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        HACK_OPTIONS o;
        std::string error;
        int ok = ParseHackOptions(static_cast<int>(argv.size()), argv.data(), &o, &error);
        // A wrong result ends the test at that row, because the fields could not be compared
        // meaningfully; the trace above tells which words were parsed.
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Of --root and --window the later one wins, but a window id outranks --root in either
        // order: "-window-id 4194305 -root" still gives TARGET_WINDOW_ID.
        EXPECT_EQ(o.target, c.target);
        // The id is compared only when it is the chosen target; for other targets its value is
        // left open.
        if (c.target == TARGET_WINDOW_ID) {
            EXPECT_EQ(o.windowId, c.windowId);
        }
        EXPECT_EQ(o.delay, c.delay);
        // 0 stands for no --frames given. It cannot be confused with a request, as "--frames 0" is
        // refused.
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.fps, c.fps);
    }
}

// The bad word is named, so that a wrong settings line can be found.
TEST(HackOptions, ErrorNamesTheWord)
{
    const char* argv[] = {"kova", "--root", "-bogus"};
    HACK_OPTIONS o;
    std::string error;
    // The valid --root comes first, so the message has to pick out the word that failed.
    ASSERT_EQ(ParseHackOptions(3, argv, &o, &error), 0);
    EXPECT_NE(error.find("-bogus"), std::string::npos) << error;
}

// XSCREENSAVER_WINDOW as the saver and its settings write it, and as hacks read it.
TEST(HackOptions, WindowIds)
{
    const struct {
        const char* text;
        int ok;
        unsigned long id;
    } ids[] = {
        {"0x60000A", 1, 0x60000a}, {"0x400001", 1, 0x400001}, {" 0x400001 ", 1, 0x400001},
        {"4194305", 1, 4194305},   {"nonsense", 0, 0},        {"", 0, 0},
        {"0x", 0, 0},              {"0x20000000", 0, 0},      {"12abc", 0, 0},
        {"0X1fffffff", 1, 0x1fffffff}, {"0", 0, 0},
        // One prefix, then digits of its base only.
        {"0x0x200001", 0, 0},      {"0X0x200001", 0, 0},      {"0x0X200001", 0, 0},
        {"0x+1", 0, 0},            {"0x-1", 0, 0},            {"0x 1", 0, 0},
        {"+5", 0, 0},              {"1e3", 0, 0},             {"0x1 2", 0, 0},
    };
    for (const auto& c : ids) {
        unsigned long id = 0;
        EXPECT_EQ(ParseWindowId(c.text, &id), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}

// XSCREENSAVER_WINDOW with --root goes through the same reader; one that is set and no id is
// refused with the same words, and without --root it is not read at all.
TEST(HackOptions, SaverWindowFromTheEnvironment)
{
    const struct {
        const char* value;
        const char* option;
        int ok;
        unsigned long id;
    } cases[] = {
        {"0x60000A", "--root", 1, 0x60000a}, {" 4194305\n", "-root", 1, 4194305},
        {"", "--root", 1, 0},                {"0x0x200001", "--root", 0, 0},
        {"nonsense", "--root", 0, 0},        {"0x0x200001", "--window", 1, 0},
    };
    for (const auto& c : cases) {
        setenv("XSCREENSAVER_WINDOW", c.value, 1);
        const char* argv[] = {"kova", c.option};
        HACK_OPTIONS o;
        std::string error;
        EXPECT_EQ(ParseHackOptions(2, argv, &o, &error), c.ok) << c.value;
        if (c.ok)
            EXPECT_EQ(o.windowId, c.id) << c.value;
        else
            EXPECT_EQ(error, std::string("XSCREENSAVER_WINDOW=") + c.value +
                                 ": not a window id (0x-hex or decimal, from 1 up to the largest "
                                 "X allows, 0x1fffffff = 536870911)");
    }
    unsetenv("XSCREENSAVER_WINDOW");
}

}  // namespace
