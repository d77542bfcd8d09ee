/*
 * Runs the renderer's command-line parser and its frame-name patterns on literal input and
 * compares results, fields and error text. Parse puts a program name before the arguments and
 * hands them on, so the tables hold just what a user would type. Tests of accepted input look at
 * the filled-in fields; tests of refused input look for the result 0 and a fragment of the
 * message. Path cases go through the pattern check first and are then expanded for one frame
 * number.
 */
#include "tools/kova-render/options.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes the list by value, so the insertion below changes a copy and the caller's table stays as
// written.
int Parse(std::vector<const char*> args, RENDER_OPTIONS* options, std::string* error)
{
    // argv[0] is the program's name by convention; without it the first real argument would stand
    // in that place.
    args.insert(args.begin(), "kova-render");
    return ParseRenderOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(RenderOptions, Defaults)
{
    RENDER_OPTIONS o;
    std::string error;
    ASSERT_EQ(Parse({}, &o, &error), 1);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.haveSeed, 0);
    EXPECT_EQ(o.frames, 1);
    EXPECT_EQ(o.hashes, 0);
    EXPECT_EQ(o.progress, 1);
    EXPECT_EQ(o.help, 0);
    EXPECT_TRUE(o.out.empty() && o.outPattern.empty() && o.y4m.empty() && o.sprite.empty());
}

TEST(RenderOptions, AcceptedValues)
{
    RENDER_OPTIONS o;
    std::string error;
    // Mixes the two spellings, "--width 1" and "--height=32767", and uses the ends of ranges:
    // 4294967295 is the largest 32-bit unsigned value, 2147483647 the largest 32-bit int. The
    // upper-case .BMP must pass too.
    ASSERT_EQ(Parse({"--width", "1", "--height=32767", "--seed", "4294967295", "--frames", "2147483647",
                     "--out", "a.BMP", "--out-pattern", "f/%05d.bmp", "--y4m", "-", "--fps", "1000",
                     "--sprite=s.bmp", "--quiet"},
                    &o, &error),
              1)
        << error;
    EXPECT_EQ(o.width, 1);
    EXPECT_EQ(o.height, 32767);
    EXPECT_EQ(o.haveSeed, 1);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.frames, 2147483647);
    EXPECT_EQ(o.out, "a.BMP");
    EXPECT_EQ(o.outPattern, "f/%05d.bmp");
    EXPECT_EQ(o.y4m, "-");
    EXPECT_EQ(o.fps, 1000);
    EXPECT_EQ(o.sprite, "s.bmp");
    EXPECT_EQ(o.progress, 0);

    struct SEED {
        const char* text;
        uint32_t value;
    } seeds[] = {{"0", 0}, {"0x0", 0}, {"0xDEADbeef", 0xDEADBEEFu}, {"007", 7}};
    for (const SEED& s : seeds) {
        SCOPED_TRACE(s.text);
        // o still holds the y4m value "-" from the parse above, which is refused together with
        // --hashes when both are given. These calls therefore succeed only if a parse ignores what
        // an earlier one left in the struct.
        ASSERT_EQ(Parse({"--seed", s.text, "--hashes"}, &o, &error), 1) << error;
        EXPECT_EQ(o.seed, s.value);
        EXPECT_EQ(o.hashes, 1);
    }
}

TEST(RenderOptions, HelpStillChecksTheRest)
{
    RENDER_OPTIONS o;
    std::string error;
    ASSERT_EQ(Parse({"-h"}, &o, &error), 1);
    EXPECT_EQ(o.help, 1);
    // Asking for help does not end the parse early: the bad width after it still makes the whole
    // line fail.
    EXPECT_EQ(Parse({"--help", "--width", "0"}, &o, &error), 0);
}

// Every wrong command line gives one line that names the problem.
TEST(RenderOptions, Refusals)
{
    // mentions is a fragment that must occur somewhere in the message, so the wording around it is
    // free to change. Several rows sit one step outside a limit, such as 32768 for a width or
    // 2147483648 for frames.
    struct CASE {
        std::vector<const char*> args;
        const char* mentions;
    } cases[] = {
        {{"--width", "0"}, "--width"},
        {{"--width", "32768"}, "--width"},
        {{"--height", "-5"}, "--height"},
        {{"--height", "12x"}, "'12x'"},
        {{"--width", ""}, "--width"},
        {{"--width", "99999999999999999999999"}, "--width"},
        {{"--width"}, "needs a value"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "2147483648"}, "--frames"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "0x"}, "--seed"},
        {{"--seed", "0x123456789"}, "--seed"},
        {{"--seed", "0xfg"}, "--seed"},
        {{"--fps", "0"}, "--fps"},
        {{"--out", "frame.jpg"}, "frame.jpg"},
        {{"--out", "frame"}, "neither .bmp nor .png"},
        {{"--out", "dir.png/frame"}, "neither .bmp nor .png"},
        {{"--out", ""}, "needs a file name"},
        {{"--sprite", "s.gif"}, "--sprite"},
        {{"--out-pattern", "f.png"}, "one frame number"},
        {{"--out-pattern", "%d-%d.png"}, "one frame number"},
        {{"--out-pattern", "%s.png"}, "neither d"},
        {{"--out-pattern", "%5d.png"}, "neither d"},
        {{"--out-pattern", "%00d.png"}, "width from 1 to 9"},
        {{"--out-pattern", "%05d.tga"}, "--out-pattern"},
        {{"--out-pattern", "50%"}, "neither d"},
        {{"--y4m", "-", "--hashes"}, "standard output"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"frames.png"}, "unexpected argument 'frames.png'"},
        {{"--hashes=1"}, "takes no value"},
    };
    for (const CASE& c : cases) {
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        // A fresh struct and an empty string for each row, so no row can pass on a message left by
        // the one before.
        RENDER_OPTIONS o;
        std::string error;
        EXPECT_EQ(Parse(c.args, &o, &error), 0);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(RenderOptions, PngOnlyWhereThisBuildWritesIt)
{
    RENDER_OPTIONS o;
    std::string error;
    // The result is kept because what counts as right depends on KOVA_HAVE_PNG: 1 with it, 0 and a
    // message about BMP without it.
    int accepted = Parse({"--out", "frame.png"}, &o, &error);
#ifdef KOVA_HAVE_PNG
    EXPECT_EQ(accepted, 1) << error;
#else
    EXPECT_EQ(accepted, 0);
    EXPECT_NE(error.find("BMP only"), std::string::npos) << error;
#endif
}

TEST(FramePattern, Paths)
{
    struct CASE {
        const char* pattern;
        int frame;
        const char* path;
    } cases[] = {
        {"frames/%05d.png", 7, "frames/00007.png"},
        {"frames/%05d.png", 123456, "frames/123456.png"},
        {"%d.bmp", 1, "1.bmp"},
        {"%d.bmp", 2147483647, "2147483647.bmp"},
        {"100%%-%03d.bmp", 42, "100%-042.bmp"},
        {"a%%%02d%%b.bmp", 9, "a%09%b.bmp"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string error;
        EXPECT_EQ(CheckFramePattern(c.pattern, &error), 1) << error;
        // The width in a pattern is a minimum: %05d turns 7 into 00007 but leaves 123456 at six
        // digits. Each %% becomes one percent sign, so a%%%02d%%b.bmp with frame 9 reads as a, %,
        // 09, %, b.bmp.
        EXPECT_EQ(FramePath(c.pattern, c.frame), c.path);
    }
}

}  // namespace
