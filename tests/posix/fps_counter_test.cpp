#include "posix/fps_counter.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The figures are those of the last whole second: frames presented, not ticks.
TEST(FpsCounter, FramesPresentedInTheLastSecond)
{
    CFpsCounter c;
    c.Start(10);
    EXPECT_EQ(std::string(c.Line(0)), "FPS:  ...");
    for (int i = 1; i <= 100; ++i)
        c.Count(i % 5 < 3, 10 + i * 0.01);
    EXPECT_EQ(std::string(c.Line(0)), "FPS:  60.0");
    EXPECT_EQ(std::string(c.Line(1)).rfind("Load: ", 0), 0u) << c.Line(1);
    for (int i = 1; i <= 50; ++i)
        c.Count(1, 11 + i * 0.02);
    EXPECT_EQ(std::string(c.Line(0)), "FPS:  50.0");
}

}  // namespace
