#include "posix/run_stats.h"

#include <gtest/gtest.h>

namespace {

// The pixels per frame are those of every frame of the run, whatever size each was sent at.
TEST(RunStats, FiguresCoverTheWholeRun)
{
    CRunStats s;
    s.Start(5);
    s.CountFrame(1920 * 1080);
    s.CountFrame(1920 * 1080);
    s.CountFrame(640 * 360);
    s.CountFrame(640 * 360);
    s.AddCpu(0.004, 0.008);
    EXPECT_EQ(s.Frames(), 4);
    EXPECT_EQ(s.Report("kova", 7.5),
              "kova: 4 frames presented in 2.500 s, 1152000 pixels sent per frame; CPU per frame: "
              "1.000 ms drawing, 2.000 ms converting and sending\n");
}

}  // namespace
