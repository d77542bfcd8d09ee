// kova-render's command line.
#ifndef KOVA_TOOLS_KOVA_RENDER_OPTIONS_H
#define KOVA_TOOLS_KOVA_RENDER_OPTIONS_H

#include <cstdint>
#include <string>

struct RENDER_OPTIONS {
    int width;
    int height;
    int haveSeed;  // 0: seed from the clock, as the screen saver does
    uint32_t seed;
    int frames;
    std::string out;         // frame `frames`, .bmp or .png; empty: none
    std::string outPattern;  // every frame, numbered through one %d; empty: none
    std::string y4m;         // every frame as a YUV4MPEG2 stream, "-" for stdout; empty: none
    int fps;                 // frame rate written into the stream's header
    std::string sprite;      // the glow sprite, .bmp or .png; empty: none
    int hashes;              // print "frame K fnv1a64 HEX" for every frame
    int progress;            // 0 after --quiet
    int help;
    int version;  // --version: say the name and version, and draw nothing
};

// The defaults: 800 x 600, clock seed, one frame, nothing written.
RENDER_OPTIONS DefaultRenderOptions();

// Reads argv[1..argc-1]. Returns 1 with *options filled, or 0 with a one-line description of the
// first problem in *error. After --help the other arguments are still checked.
int ParseRenderOptions(int argc, const char* const* argv, RENDER_OPTIONS* options, std::string* error);

// Checks that `pattern` holds exactly one frame-number conversion, %d or %0Nd with N from 1 to 9,
// besides any number of %% for a percent sign. Returns 1 or 0 with *error set.
int CheckFramePattern(const std::string& pattern, std::string* error);
// The pattern with frame number k in place of its conversion and % in place of %%.
std::string FramePath(const std::string& pattern, int k);

const char* RenderUsage();

#endif
