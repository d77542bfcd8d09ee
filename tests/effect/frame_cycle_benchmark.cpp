// The frame cycle's cost per timer tick (5 ms) at common screen sizes, with the field spread out as
// it is after the first few hundred frames.
#include <benchmark/benchmark.h>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"

namespace {

void StartSpread(int width, int height)
{
    g_screenWidth = static_cast<short>(width);
    g_screenHeight = static_cast<short>(height);
    StartEffectSeeded(1);
    for (int i = 0; i < 300; ++i)
        DrawFrame();
}

void BM_DrawFrame(benchmark::State& state)
{
    StartSpread(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        DrawFrame();
        benchmark::DoNotOptimize(g_frame.GetBits());
    }
    StopEffect();
}
BENCHMARK(BM_DrawFrame)->Args({800, 600})->Args({1024, 768})->Args({1920, 1080})->Args({2560, 1440})
    ->Unit(benchmark::kMicrosecond);

void BM_StartEffect(benchmark::State& state)
{
    g_screenWidth = static_cast<short>(state.range(0));
    g_screenHeight = static_cast<short>(state.range(1));
    for (auto _ : state) {
        StartEffectSeeded(1);
        StopEffect();
    }
}
BENCHMARK(BM_StartEffect)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
