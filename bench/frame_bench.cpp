// The cost of one frame of the star field, on one core, in the steady state: the field is moved on
// for a thousand frames first, so that the depths are spread as they stay from then on, and then
// every frame of a run is timed, split into its four steps. The literal reference frame is timed
// over the very same frames as the baseline.
//
//   kova-bench --table [--frames N] [--seed S] [--sizes WxH,WxH,...] [--no-reference]
//              [--paced USEC [--spin]]
//       times each size with both implementations (or the program's alone) and prints a table
//       (the only mode of builds without Google Benchmark, such as the Windows one); with
//       --paced each timed frame starts USEC after the one before, the thread asleep in between,
//       as a saver's timer starts them: what a frame costs once the processor has done other
//       things since the last one, which can be several times its cost back to back; with --spin
//       the thread reads the clock until then instead of sleeping, which tells the cost of the
//       sleep itself from that of the time gone by;
//   kova-bench --shares [--frames N] [--seed S] [--sizes WxH,...]
//       the share of the frame that each tick clears and that a display keeping its last frame
//       is sent (what this frame or the one before lit), mean and 99th percentile, over frames
//       101 to 100 + N, with the rectangles sent a frame and, for a grain finer than the tiles,
//       the share of the lines of 16 pixels of a row that hold a lit pixel;
//   kova-bench --floor WxH [--paced USEC]
//       the floor to hold a saver's cost against: blanks a 32-bit block of W x H pixels once a
//       tick (USEC, 10000 unless given), the thread asleep in between, until it is stopped;
//   kova-bench [Google Benchmark options]
//       the same runs as Google Benchmark cases, Frame/<W>x<H>/fast and Frame/<W>x<H>/reference,
//       one iteration per frame, with the median, 99th percentile and worst frame and the median of
//       each step as counters.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(KOVA_HAVE_BENCHMARK)
#include <benchmark/benchmark.h>
#endif

#include "cli/option_reader.h"
#include "cli/standard_output.h"
#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"
#include "effect/reference/reference_frame.h"

namespace {

typedef std::chrono::steady_clock CLOCK;

const int WARM_UP_FRAMES = 1000;
const int STEP_COUNT = 4;
const char* const STEP_NAMES[STEP_COUNT] = {"clear", "glows", "cores", "motion"};

struct BENCH_SIZE {
    int width;
    int height;
};

const BENCH_SIZE DEFAULT_SIZES[] = {{800, 600}, {1920, 1080}, {3840, 2160}};

enum IMPLEMENTATION { FAST = 0, REFERENCE = 1 };

// The times of one run, in milliseconds: per frame the whole frame and each of its steps.
struct RUN_TIMES {
    std::vector<double> frame;
    std::vector<double> step[STEP_COUNT];
};

struct SUMMARY {
    double median;
    double p99;
    double worst;
};

double Milliseconds(CLOCK::time_point from, CLOCK::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

SUMMARY Summarize(std::vector<double> times)
{
    SUMMARY s = {0, 0, 0};
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    s.median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    // The smallest time that at least 99 % of the frames stay within.
    size_t rank = (99 * n + 99) / 100;
    s.p99 = times[rank - 1];
    s.worst = times[n - 1];
    return s;
}

// One frame of the program's own cycle, or of the reference drawn into `reference`; both end with
// the same motion, so the two walk through the same frames.
class CFrameRunner {
public:
    CFrameRunner(IMPLEMENTATION implementation, int width, int height, uint32_t seed)
        : m_implementation(implementation)
    {
        g_screenWidth = static_cast<short>(width);
        g_screenHeight = static_cast<short>(height);
        StartEffectSeeded(seed);
        m_reference.Create(width, height, 24);
        // The program draws its warm-up frames, so its caches and its record of what it drew
        // are those of a running saver; the reference needs only the motion.
        for (int i = 0; i < WARM_UP_FRAMES; ++i) {
            if (implementation == FAST)
                DrawFrame();
            else
                AdvanceParticles();
        }
    }

    ~CFrameRunner() { StopEffect(); }

    // Draws and moves one frame; returns its time and adds it and its steps' times to `times`.
    double Frame(RUN_TIMES* times)
    {
        CLOCK::time_point t[STEP_COUNT + 1];
        t[0] = CLOCK::now();
        if (m_implementation == FAST) {
            ClearFrame();
            t[1] = CLOCK::now();
            DrawGlows();
            t[2] = CLOCK::now();
            DrawCores();
        } else {
            RefClearFrame(&m_reference);
            t[1] = CLOCK::now();
            RefDrawGlows(&m_reference);
            t[2] = CLOCK::now();
            RefDrawCores(&m_reference);
        }
        t[3] = CLOCK::now();
        AdvanceParticles();
        t[4] = CLOCK::now();
        for (int i = 0; i < STEP_COUNT; ++i)
            times->step[i].push_back(Milliseconds(t[i], t[i + 1]));
        double total = Milliseconds(t[0], t[STEP_COUNT]);
        times->frame.push_back(total);
        return total;
    }

private:
    IMPLEMENTATION m_implementation;
    CDibImage m_reference;
};

// How a paced run waits for the next frame.
struct PACE {
    int usec;  // 0: the frames follow each other at once
    int spin;  // reading the clock instead of sleeping
};

// Each frame starts `pace.usec` microseconds after the one before, against the clock.
void Run(IMPLEMENTATION implementation, BENCH_SIZE size, uint32_t seed, int frames, PACE pace,
         RUN_TIMES* times)
{
    CFrameRunner runner(implementation, size.width, size.height, seed);
    CLOCK::time_point next = CLOCK::now();
    for (int i = 0; i < frames; ++i) {
        if (pace.usec) {
            next += std::chrono::microseconds(pace.usec);
            if (pace.spin)
                while (CLOCK::now() < next) {
                }
            else
                std::this_thread::sleep_until(next);
        }
        runner.Frame(times);
    }
}

void PrintRow(const char* size, const char* name, const RUN_TIMES& times, const char* tail)
{
    SUMMARY frame = Summarize(times.frame);
    printf("%-11s %-9s %7.3f %7.3f %7.3f ", size, name, frame.median, frame.p99, frame.worst);
    for (int i = 0; i < STEP_COUNT; ++i) {
        SUMMARY step = Summarize(times.step[i]);
        printf(" %6.3f %6.3f", step.median, step.p99);
    }
    printf("  %s\n", tail);
}

int Table(const std::vector<BENCH_SIZE>& sizes, uint32_t seed, int frames, int withReference,
          PACE pace)
{
    printf("Frame times in ms on one core, frames %d to %d of seed %u: the whole frame's median,\n"
           "99th percentile and worst, and each step's median and 99th percentile.\n",
           WARM_UP_FRAMES + 1, WARM_UP_FRAMES + frames, seed);
    if (pace.usec)
        printf("Each frame starts %d us after the one before, the thread %s in between.\n",
               pace.usec, pace.spin ? "reading the clock" : "asleep");
    printf("\n");
    printf("%-11s %-9s %7s %7s %7s ", "", "", "frame", "", "");
    for (int i = 0; i < STEP_COUNT; ++i)
        printf(" %-13s", STEP_NAMES[i]);
    printf("\n%-11s %-9s %7s %7s %7s ", "size", "", "median", "p99", "worst");
    for (int i = 0; i < STEP_COUNT; ++i)
        printf(" %6s %6s", "median", "p99");
    printf("  %s\n", withReference ? "speed-up" : "");
    for (BENCH_SIZE size : sizes) {
        char text[32];
        snprintf(text, sizeof text, "%dx%d", size.width, size.height);
        RUN_TIMES fast, reference;
        Run(FAST, size, seed, frames, pace, &fast);
        PrintRow(text, "fast", fast, "");
        if (withReference) {
            Run(REFERENCE, size, seed, frames, pace, &reference);
            char ratio[32];
            snprintf(ratio, sizeof ratio, "%.1fx",
                     Summarize(reference.frame).median / Summarize(fast.frame).median);
            PrintRow("", "reference", reference, ratio);
        }
        fflush(stdout);
    }
    return 0;
}

// The pixels of a set of boxes that do not overlap.
double BoxesArea(const FRAME_BOXES& set, double whole)
{
    if (set.whole)
        return whole;
    double area = 0;
    for (const PIXEL_RECT* b = set.boxes; b < set.boxes + set.count; ++b)
        area += static_cast<double>(b->right - b->left + 1) * (b->bottom - b->top + 1);
    return area;
}

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / values.size();
}

const int SHARES_FIRST = 101;

// The share in % of the frame's lines of 16 pixels a row (the last of a row may be shorter) that
// hold a pixel other than black: what a record of single lines rather than tiles would clear.
double LitLineShare(const CDibImage& frame)
{
    int width = frame.GetWidth();
    int bytes = frame.PixelBytes();
    int perRow = (width + 15) / 16;
    double lit = 0;
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const unsigned char* row = frame.GetLinePtr(y);
        for (int x = 0; x < width; x += 16) {
            const unsigned char* end = row + bytes * (x + 16 < width ? x + 16 : width);
            const unsigned char* p = row + bytes * x;
            while (p < end && !*p)
                ++p;
            lit += p < end;
        }
    }
    return 100 * lit / (static_cast<double>(perRow) * frame.GetHeight());
}

int Shares(const std::vector<BENCH_SIZE>& sizes, uint32_t seed, int frames)
{
    printf("Shares of the frame per tick, frames %d to %d of seed %u: what the clear blacks out\n"
           "(the tiles the frame before lit) and what is sent (the rectangles of the tiles this\n"
           "frame or the one before lit), mean and 99th percentile in %%; the rectangles sent a\n"
           "frame; the share of the lines of 16 pixels of a row that the frame lights, and that of\n"
           "the tiles it lights (a tile is 8 such lines), mean in %%.\n\n",
           SHARES_FIRST, SHARES_FIRST + frames - 1, seed);
    printf("%-11s %8s %8s %8s %8s %11s %11s %11s\n", "size", "cleared", "p99", "sent", "p99",
           "rectangles", "lines lit", "tiles lit");
    for (BENCH_SIZE size : sizes) {
        g_screenWidth = static_cast<short>(size.width);
        g_screenHeight = static_cast<short>(size.height);
        StartEffectSeeded(seed);
        double whole = static_cast<double>(size.width) * size.height;
        std::vector<double> cleared, sent, rectangles, lines, tiles;
        for (int k = 1; k < SHARES_FIRST + frames; ++k) {
            DrawFrame();
            if (k < SHARES_FIRST)
                continue;
            FRAME_BOXES drawn, before, changed;
            GetFrameBoxes(&drawn, &before);
            GetChangedBoxes(&changed);
            cleared.push_back(100 * BoxesArea(before, whole) / whole);
            sent.push_back(100 * BoxesArea(changed, whole) / whole);
            rectangles.push_back(changed.whole ? 1 : changed.count);
            lines.push_back(LitLineShare(g_frame));
            tiles.push_back(100 * BoxesArea(drawn, whole) / whole);
        }
        StopEffect();
        printf("%-11s %8.1f %8.1f %8.1f %8.1f %11.0f %11.1f %11.1f\n",
               (std::to_string(size.width) + "x" + std::to_string(size.height)).c_str(),
               Mean(cleared), Summarize(cleared).p99, Mean(sent), Summarize(sent).p99,
               Mean(rectangles), Mean(lines), Mean(tiles));
        fflush(stdout);
    }
    return 0;
}

// Blanks the block once a tick until the process is stopped.
int Floor(BENCH_SIZE size, int pace)
{
    size_t bytes = 4 * static_cast<size_t>(size.width) * size.height;
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes));
    if (!block) {
        fprintf(stderr, "kova-bench: no memory for a %dx%d block\n", size.width, size.height);
        return 1;
    }
    CLOCK::time_point next = CLOCK::now();
    for (;;) {
        next += std::chrono::microseconds(pace);
        std::this_thread::sleep_until(next);
        memset(block, 0, bytes);
        // The block is never read: the stores must stay all the same.
        __asm__ __volatile__("" : : "r"(block) : "memory");
    }
}

// "800x600,1920x1080" into sizes, each side from 1 to MAX_SIDE; 0 on a malformed list.
int ParseSizes(const std::string& text, std::vector<BENCH_SIZE>* sizes)
{
    sizes->clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string size = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t x = size.find('x');
        uint64_t w = 0, h = 0;
        if (x == std::string::npos || !ParseWholeNumber(size.substr(0, x).c_str(), 1, MAX_SIDE, &w) ||
            !ParseWholeNumber(size.substr(x + 1).c_str(), 1, MAX_SIDE, &h))
            return 0;
        sizes->push_back({static_cast<int>(w), static_cast<int>(h)});
        if (comma == std::string::npos)
            return 1;
        start = comma + 1;
    }
}

#if defined(KOVA_HAVE_BENCHMARK)
void BM_Frame(benchmark::State& state, BENCH_SIZE size, IMPLEMENTATION implementation,
              uint32_t seed)
{
    RUN_TIMES times;
    CFrameRunner runner(implementation, size.width, size.height, seed);
    for (auto _ : state)
        state.SetIterationTime(runner.Frame(&times) / 1000);
    SUMMARY frame = Summarize(times.frame);
    state.counters["median_ms"] = frame.median;
    state.counters["p99_ms"] = frame.p99;
    state.counters["worst_ms"] = frame.worst;
    for (int i = 0; i < STEP_COUNT; ++i)
        state.counters[std::string(STEP_NAMES[i]) + "_ms"] = Summarize(times.step[i]).median;
}

std::string CaseName(BENCH_SIZE size, IMPLEMENTATION implementation)
{
    return "Frame/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
           (implementation == FAST ? "/fast" : "/reference");
}

void RegisterCases(const std::vector<BENCH_SIZE>& sizes, uint32_t seed, int frames)
{
    for (BENCH_SIZE size : sizes)
        for (IMPLEMENTATION implementation : {FAST, REFERENCE})
            benchmark::RegisterBenchmark(CaseName(size, implementation).c_str(), BM_Frame, size,
                                         implementation, seed)
                ->Iterations(frames)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
}
#endif

const char* const USAGE =
    "usage: kova-bench --table [--frames N] [--seed S] [--sizes WxH,WxH,...] [--no-reference]\n"
    "                  [--paced USEC [--spin]]\n"
    "       kova-bench --shares [--frames N] [--seed S] [--sizes WxH,WxH,...]\n"
    "       kova-bench --floor WxH [--paced USEC]\n"
    "       kova-bench [--frames N] [--seed S] [--sizes ...] [Google Benchmark options]\n"
    "The cost of one frame of the star field against the literal reference frame.\n"
    "  --table            print a table of each size's median, 99th percentile and worst frame\n"
    "  --frames N         timed frames a run, 1 to 2147483647 (default 1000)\n"
    "  --seed S           seed of the random generator, 0 to 4294967295 or 0x hex (default 1)\n"
    "  --sizes LIST       drawing-area sizes, sides 1 to 32767 (default 800x600,1920x1080,3840x2160)\n"
    "  --no-reference     time the program's frame alone\n"
    "  --paced USEC       start each timed frame USEC after the one before, 1 to 1000000 (a table)\n"
    "  --spin             wait for it reading the clock, not asleep\n"
    "  --shares           the share of the frame cleared and sent per tick, from frame 101\n"
    "  --floor WxH        blank a 32-bit block of that size once a tick until stopped\n"
    "  --help             this text\n"
    "  --version          the program's name and version\n"
    "Options take their value as the next argument or after '=', with one dash or two.\n"
    "Exit codes: 0 done, 2 a wrong command line.\n";

}  // namespace

int main(int argc, char** argv)
{
    OpenClosedStandardDescriptors();
    int help = 0;
    int version = 0;
    int table = 0;
    int withReference = 1;
    int frames = 1000;
    int pace = 0;
    int spin = 0;
    int shares = 0;
    int floor = 0;
    uint32_t seed = 1;
    std::vector<BENCH_SIZE> sizes(DEFAULT_SIZES,
                                  DEFAULT_SIZES + sizeof DEFAULT_SIZES / sizeof DEFAULT_SIZES[0]);
#if !defined(KOVA_HAVE_BENCHMARK)
    table = 1;
#endif
    // Whatever is not ours goes to Google Benchmark.
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    std::string error;
    COptionReader in(argc, argv);
    while (in.Next()) {
        long long number = 0;
        std::string value;
        int ok = 1;
        if (in.Is("help") || in.Is("h")) {
            ok = in.Flag(&error);
            help = 1;
        } else if (in.Is("version")) {
            ok = in.Flag(&error);
            version = 1;
        } else if (in.Is("table")) {
            ok = in.Flag(&error);
            table = 1;
        } else if (in.Is("shares")) {
            ok = in.Flag(&error);
            shares = 1;
        } else if (in.Is("floor")) {
            ok = in.Value(&value, &error);
            if (ok && (!ParseSizes(value, &sizes) || sizes.size() != 1)) {
                error = in.Option() + " must be one size WxH with sides from 1 to " +
                        std::to_string(MAX_SIDE) + ", not '" + value + "'";
                ok = 0;
            }
            floor = 1;
        } else if (in.Is("no-reference")) {
            ok = in.Flag(&error);
            withReference = 0;
        } else if (in.Is("frames")) {
            ok = in.Number(1, 2147483647, &number, &error);
            frames = static_cast<int>(number);
        } else if (in.Is("paced")) {
            ok = in.Number(1, 1000000, &number, &error);
            pace = static_cast<int>(number);
            table = 1;
        } else if (in.Is("spin")) {
            ok = in.Flag(&error);
            spin = 1;
        } else if (in.Is("seed")) {
            ok = in.Seed(&seed, &error);
        } else if (in.Is("sizes")) {
            ok = in.Value(&value, &error);
            if (ok && !ParseSizes(value, &sizes)) {
                error = in.Option() + " must be sizes WxH,WxH,... with sides from 1 to " +
                        std::to_string(MAX_SIDE) + ", not '" + value + "'";
                ok = 0;
            }
        } else {
            rest.push_back(const_cast<char*>(in.Word()));
        }
        if (!ok) {
            fprintf(stderr, "kova-bench: %s\n%s", error.c_str(), USAGE);
            return 2;
        }
    }
    if ((table || shares || floor) && rest.size() > 1) {
        COptionReader other(2, rest.data());
        other.Next();
        other.Unknown(&error);
        fprintf(stderr, "kova-bench: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    if (help) {
        fputs(USAGE, stdout);
        return FinishOutput("kova-bench", 0);
    }
    if (version) {
        fputs(VersionLine("kova-bench").c_str(), stdout);
        return FinishOutput("kova-bench", 0);
    }
    if (spin && (!pace || floor)) {
        fprintf(stderr, "kova-bench: --spin goes with --paced, in a table\n%s", USAGE);
        return 2;
    }
    if (floor)
        return Floor(sizes[0], pace ? pace : 10000);
    if (shares)
        return Shares(sizes, seed, frames);
    if (table)
        return Table(sizes, seed, frames, withReference, PACE{pace, spin});
#if defined(KOVA_HAVE_BENCHMARK)
    RegisterCases(sizes, seed, frames);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#endif
    return 0;
}
