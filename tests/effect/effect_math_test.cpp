#include "effect/effect_math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(RandomUnit, FirstDrawsAfterSeedOne)
{
    SeedRandom(1);
    const double expected[] = {41 / 32768.0, 18467 / 32768.0, 6334 / 32768.0};
    for (double value : expected)
        EXPECT_EQ(RandomUnit(), value);
    SeedRandom(1);
    EXPECT_EQ(RandomUnit(), 0.001251220703125);
    EXPECT_EQ(RandomUnit(), 0.563568115234375);
    EXPECT_EQ(RandomUnit(), 0.19329833984375);
}

// Seeds whose first draw is the generator's smallest, middle and largest 15-bit value: a generator
// scaled by 1/32767 or drawing more than 15 bits misses them.
TEST(RandomUnit, RangeIsFifteenBitsNeverOne)
{
    struct CASE {
        uint32_t seed;
        double first;
    } cases[] = {
        {20057, 0.0},
        {15040, 0.5},
        {30091, 0.999969482421875},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.seed);
        SeedRandom(c.seed);
        EXPECT_EQ(RandomUnit(), c.first);
    }
}

TEST(RandomUnit, StateWrapsModuloTwoToThe32)
{
    // state = 0xFFFFFFFF * 214013 + 2531011 mod 2^32 = 2317011 (0x235AD3): draw (0x23 & 0x7FFF) = 35.
    SeedRandom(0xFFFFFFFFu);
    EXPECT_EQ(RandomUnit(), 35 / 32768.0);
}

TEST(RandomUnit, SameSeedSameSequence)
{
    SeedRandom(123456789);
    double first[8];
    for (double& v : first)
        v = RandomUnit();
    SeedRandom(123456789);
    for (double v : first)
        EXPECT_EQ(RandomUnit(), v);
}

TEST(DegToRad, ExactValues)
{
    EXPECT_EQ(DegToRad(180), 3.141592653589793);
    EXPECT_EQ(DegToRad(90), 1.5707963267948966);
    EXPECT_EQ(DegToRad(0), 0.0);
    // The multiplication by the double nearest 1/180 and a division by 180 part here.
    double degrees = 1.2;
    EXPECT_EQ(DegToRad(degrees), (degrees * 3.141592653589793) * 0.005555555555555556);
    EXPECT_NE(DegToRad(degrees), (degrees * 3.141592653589793) / 180);
}

TEST(Distance, Values)
{
    EXPECT_EQ(DistanceInt(0, 0, 3, 4), 5.0);
    EXPECT_EQ(DistanceInt(3, 4, 0, 0), 5.0);
    EXPECT_EQ(Distance(1.5, -2.25, 1.5, -2.25), 0.0);
    EXPECT_EQ(DistanceInt(5, 5, 6, 5), 1.0);
    EXPECT_EQ(DistanceInt(5, 5, 7, 7), std::sqrt(8.0));
}

TEST(RotatePoint, QuarterTurnLeavesCosineResidue)
{
    double x = -1, y = -1;
    RotatePointByAngle(0, 0, 1, 0, DegToRad(90), &x, &y);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(x, std::cos(DegToRad(90)));
#ifdef _WIN32
    // MinGW's cosine works in x87 extended precision with its own value of pi: near a quarter turn
    // only the first four digits of the residue survive (6.123031769111886e-17).
    EXPECT_NEAR(x, 6.123233995736766e-17, 1e-20);
#else
    EXPECT_EQ(x, 6.123233995736766e-17);
#endif
}

TEST(RotatePoint, TurnsAboutCentreClockwiseOnScreen)
{
    double x, y;
    // (12, 10) about (10, 10) by cos 0, sin 1: dx 2, dy 0 -> (10 + 0, 10 + 2).
    RotatePoint(10, 10, 12, 10, 0, 1, &x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, 12.0);
}

TEST(RotatePoint, OutputsMayAliasInputs)
{
    double x = 3, y = 4;
    RotatePoint(0, 0, x, y, 0, 1, &x, &y);
    // Both results come from the point before the turn: (-4, 3), not (-4, -4 * ... ).
    EXPECT_EQ(x, -4.0);
    EXPECT_EQ(y, 3.0);
}

TEST(ProjectPoint, ProjectsAndRefuses)
{
    struct CASE {
        double z;
        int made;
        double x, y;
    } cases[] = {
        {400, 1, 20, 0},
        {-400, 1, -20, -0.0},  // mirrored
        {0, 0, 0, 0},
        {5e-9, 0, 0, 0},
        {-5e-9, 0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.z);
        double x = 7.5, y = -7.5;
        int made = ProjectPoint(80, 0, c.z, 100, &x, &y);
        EXPECT_EQ(made, c.made);
        if (made) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        } else {
            EXPECT_EQ(x, 7.5);
            EXPECT_EQ(y, -7.5);
        }
    }
    double x, y;
    EXPECT_EQ(ProjectPoint(1, 2, 1e-8, 1, &x, &y), 1);
}

TEST(ProjectPoint, FactorFirstThenProduct)
{
    // focal / z first: (100 / 3) * 0.1 and (100 * 0.1) / 3 differ in the last bit.
    double x, y;
    ProjectPoint(0.1, 0, 3, 100, &x, &y);
    EXPECT_EQ(x, (100 / 3.0) * 0.1);
    EXPECT_NE(x, (100 * 0.1) / 3.0);
}

}  // namespace
