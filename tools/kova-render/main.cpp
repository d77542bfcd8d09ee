// kova-render: the star field without a window. Draws the frames the screen saver would show and
// writes or hashes them; see RenderUsage for the command line.
#include <chrono>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define KOVA_ISATTY _isatty
#define KOVA_FILENO _fileno
#else
#include <unistd.h>
#define KOVA_ISATTY isatty
#define KOVA_FILENO fileno
#endif

#include "cli/standard_output.h"
#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "tools/kova-render/image_io.h"
#include "tools/kova-render/options.h"

namespace {

// A line on stderr that says how far a long run has come; silent unless stderr is a terminal.
class CProgress {
public:
    // The && asks about the terminal only when progress is wanted, and the answer is kept for the
    // whole run.
    CProgress(int enabled, int total)
        : m_enabled(enabled && KOVA_ISATTY(KOVA_FILENO(stderr))), m_total(total), m_shown(0),
          m_start(std::chrono::steady_clock::now()), m_last(m_start)
    {
    }

    void Update(int frame)
    {
        if (!m_enabled)
            return;
        auto now = std::chrono::steady_clock::now();
        // Short runs never show it, and a long one redraws it a few times a second.
        if (now - m_start < std::chrono::milliseconds(500) || now - m_last < std::chrono::milliseconds(200))
            return;
        // Updates at 600, 700 and 800 ms print the first and the third: the second comes only 100
        // ms after the line was last drawn.
        m_last = now;
        m_shown = 1;
        // The leading \r makes each line overwrite the one before. Frame 150 of 600 shows 25%; the
        // product is a double because 100 * frame would overflow an int beyond frame 21474836.
        fprintf(stderr, "\rkova-render: frame %d of %d (%d%%) ", frame, m_total,
                static_cast<int>(100.0 * frame / m_total));
        fflush(stderr);
    }

    void Finish()
    {
        if (m_shown)
            fprintf(stderr, "\r%60s\r", "");
    }

private:
    int m_enabled;
    int m_total;
    int m_shown;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

// Returns the exit code 1, so that callers can report and return in one statement.
int Fail(const std::string& message)
{
    fprintf(stderr, "kova-render: %s\n", message.c_str());
    return 1;
}

// Returns 0 for success, unlike WriteImage, so a true result in Render means that the message is
// out and the run must end.
int WriteOrFail(const std::string& path, const PIXEL_BLOCK& block)
{
    if (!WriteImage(path.c_str(), ImageFormatOf(path), block))
        return Fail("cannot write '" + path + "'");
    return 0;
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

int Render(const RENDER_OPTIONS& o)
{
    // The size goes in through these globals before the effect starts, since neither start
    // function takes it as an argument. The usage text's limit of 32767 is the largest value a
    // 16-bit short holds.
    g_screenWidth = static_cast<short>(o.width);
    g_screenHeight = static_cast<short>(o.height);
    if (o.haveSeed)
        StartEffectSeeded(o.seed);
    else
        StartEffect();
    if (g_frame.GetBits() == nullptr) {
        uint64_t bytes = static_cast<uint64_t>(LineBytes24(o.width)) * static_cast<uint64_t>(o.height);
        return Fail("cannot allocate a " + SizeText(o.width, o.height) + " frame (" +
                    std::to_string(bytes) + " bytes)");
    }
    // The sprite's side is height / 5 in whole pixels: 0 for a height of 4, 1 for a height of 5.
    // So a missing sprite means a failed allocation from 5 on, and below that matters only if
    // --sprite asked for one.
    if (g_sprite.GetBits() == nullptr) {
        if (o.height >= 5)
            return Fail("cannot allocate the glow sprite for a height of " + std::to_string(o.height));
        if (!o.sprite.empty())
            return Fail("no glow sprite below a height of 5, so '" + o.sprite + "' is not written");
    }
    if (!o.sprite.empty() && WriteOrFail(o.sprite, BlockOf(g_sprite)))
        return 1;

    // Stays unopened without --y4m; on an early return its destructor closes the file.
    CY4mWriter stream;
    if (!o.y4m.empty() && !stream.Open(o.y4m.c_str(), o.width, o.height, o.fps))
        return Fail("cannot write '" + o.y4m + "'");
    CProgress progress(o.progress, o.frames);
    for (int k = 1; k <= o.frames; ++k) {
        DrawFrame();
        PIXEL_BLOCK block = BlockOf(g_frame);
        if (o.hashes)
            printf("frame %d fnv1a64 %s\n", k, HexDigits64(HashBlock(block)).c_str());
        if (!o.outPattern.empty() && WriteOrFail(FramePath(o.outPattern, k), block))
            return 1;
        if (!o.y4m.empty() && !stream.WriteFrame(block))
            return Fail("cannot write '" + o.y4m + "'");
        // --out wants the last frame alone, so the block is written once, after the final
        // DrawFrame.
        if (k == o.frames && !o.out.empty() && WriteOrFail(o.out, block))
            return 1;
        progress.Update(k);
    }
    progress.Finish();
    // Closed here because the destructor drops the result, and a late write error would then end
    // in exit code 0.
    if (!o.y4m.empty() && !stream.Close())
        return Fail("cannot write '" + o.y4m + "'");
    // Hash lines may still sit in the buffer; flushing now lets a failed write change the exit
    // code.
    if (fflush(stdout) != 0)
        return Fail("cannot write standard output");
    StopEffect();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    OpenClosedStandardDescriptors();
    EndWhenOutOfMemory("kova-render");
    RENDER_OPTIONS options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kova-render: %s\n%s", error.c_str(), RenderUsage());
        return 2;
    }
    if (options.help) {
        fputs(RenderUsage(), stdout);
        return FinishOutput("kova-render", 0);
    }
    if (options.version) {
        fputs(VersionLine("kova-render").c_str(), stdout);
        return FinishOutput("kova-render", 0);
    }
    return Render(options);
}
